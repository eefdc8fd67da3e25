// The program of the test bundles. It writes when it started (boot clock, nanoseconds), its
// session and process group ids and its process id to the file named by the environment
// variable LAZAREL_TEST_MARKER, in one rename, so that a reader sees all or nothing.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const char* marker = std::getenv("LAZAREL_TEST_MARKER");
    if (marker == nullptr) return 2;
    const long long nanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec;
    const std::string partial = std::string(marker) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (file == nullptr) return 1;
    std::fprintf(file, "%lld %d %d %d\n", nanoseconds, static_cast<int>(getsid(0)),
                 static_cast<int>(getpgid(0)), static_cast<int>(getpid()));
    if (std::fclose(file) != 0) return 1;
    return std::rename(partial.c_str(), marker) == 0 ? 0 : 1;
}
