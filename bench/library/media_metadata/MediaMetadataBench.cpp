// The descriptions of every metadata item of a two-hour .m4a (13 items: the file's tags, its
// streams' and its chapters' titles), listed and described through Corvalo, against ffprobe
// printing the same file's format, streams and chapters, measured in the same run. The file
// is made by Debian's ffmpeg in a temporary directory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corvalo/MetadataDescription.h"
#include "platform/media/MediaFile.h"
#include "platform/tasks/SyncWait.h"

// Passed to posix_spawnp so each tool runs with this process's own environment, including the PATH
// it is looked up on.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Seven rounds an odd count, so median takes the middle of seven sorted times, index 3.
constexpr int kRounds = 7;

// Runs the program found on PATH with standard output and error discarded; its exit status.
int run(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    // The child's standard input, output and error are reopened on /dev/null, so neither ffmpeg
    // nor ffprobe reads the terminal or mixes its printing with the figures.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The p variant searches PATH for argv[0]; a nonzero return means the process could not be
    // started at all, which throws rather than returning a status.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    // Waits for the child to end; a child ended by a signal gives -1, so callers treat any nonzero
    // result as failure.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ten seconds of AAC looped into two hours, with a few tags and two chapters.
std::filesystem::path makeTwoHourFile(const std::filesystem::path& directory) {
    const auto chapters = directory / "chapters.txt";
    // With TIMEBASE 1/1000 the START and END values are milliseconds: 3 600 000 ms is one hour, so
    // the two chapters cover the whole two hours.
    std::ofstream(chapters) << ";FFMETADATA1\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3600000\ntitle=One\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3600000\nEND=7200000\ntitle=Two\n";
    const auto piece = directory / "piece.m4a";
    const auto file = directory / "talk.m4a";
    // The first call encodes ten seconds of silence; the second loops that piece without end, cuts
    // it at 7200 seconds, copies the AAC stream as it is and takes the chapters from input 1.
    if (run({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t",
             "10", "-c:a", "aac", "-b:a", "64k", piece.string()}) != 0 ||
        run({"ffmpeg", "-nostdin", "-y", "-stream_loop", "-1", "-i", piece.string(), "-i",
             chapters.string(), "-map", "0:a", "-map_chapters", "1", "-t", "7200", "-c", "copy",
             "-metadata", "title=Talk", "-metadata", "artist=Someone", file.string()}) != 0) {
        throw std::runtime_error("ffmpeg could not make the file");
    }
    return file;
}

double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the made directory's name.
    char pattern[] = "/tmp/quillary-media-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("media metadata bench");
        return 1;
    }
    const std::filesystem::path directory = pattern;
    // Kept outside the try so a failure still reaches the directory's removal before returning.
    int status = 0;
    try {
        const auto file = makeTwoHourFile(directory);
        std::size_t items = 0;
        std::vector<double> ours, peer;
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(millisecondsOf([&] {
                // Listing is inside the timed work, as ffprobe's reading of the file is.
                const auto listed = platform::readMetadataItems(file);
                items = listed.size();
                for (const auto& item : listed) {
                    // Each description is awaited in turn; one containing "Unable" counts as a
                    // failed load and stops the bench.
                    if (platform::syncWait(corvalo::loadDescription(item)).find("Unable") !=
                        std::string::npos) {
                        throw std::runtime_error("a value did not load");
                    }
                }
            }));
            // Timed from spawn to exit, so ffprobe's process start is part of its figure.
            peer.push_back(millisecondsOf([&] {
                if (run({"ffprobe", "-v", "error", "-show_format", "-show_streams",
                         "-show_chapters", file.string()}) != 0) {
                    throw std::runtime_error("ffprobe failed");
                }
            }));
        }
        std::printf("media metadata, the %zu items of a two-hour .m4a, median of %d\n", items,
                    kRounds);
        std::printf("  ffprobe (format, streams, chapters)   %8.1f ms\n", median(peer));
        // The ratio is ours over ffprobe's: 0.80 would mean listing and describing took four
        // fifths of ffprobe's time.
        std::printf("  listed and described                  %8.1f ms  ratio %.2f (target <= 1.00)\n",
                    median(ours), median(ours) / median(peer));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "media metadata bench: %s\n", error.what());
        status = 1;
    }
    // The error_code form keeps a failed removal from throwing after the figures are printed.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return status;
}
