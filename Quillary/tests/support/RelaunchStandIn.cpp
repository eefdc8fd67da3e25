// Stands in for the application in a test bundle. Its first run relaunches it through
// Restarter; the run that follows only records itself. Each run writes a record file into
// the directory named by QUILLARY_TEST_RECORDS: "first" holds the process id and the boot
// time (nanoseconds) just before the program quits, "second" the process id and the boot time
// at its start.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Quillary/Restarter.h"

namespace {

long long bootNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Written in one rename, so that a reader sees all or nothing.
bool record(const std::filesystem::path& path) {
    const std::string partial = path.string() + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, "%d %lld\n", static_cast<int>(getpid()), bootNanoseconds());
    if (std::fclose(file) != 0) return false;
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main() {
    const char* records = std::getenv("QUILLARY_TEST_RECORDS");
    if (records == nullptr) return 2;
    const std::filesystem::path first = std::filesystem::path(records) / "first";
    if (std::filesystem::exists(first)) {
        return record(std::filesystem::path(records) / "second") ? 0 : 1;
    }
    quillary::Restarter::relaunch([&] { std::exit(record(first) ? 0 : 1); });
    // Still running: Lazarel could not start.
    return 3;
}
