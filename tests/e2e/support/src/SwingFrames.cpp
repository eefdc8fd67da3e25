/*
 * Runs the Java Swing test program as a child process on the private display, passing window
 * titles as arguments. It talks to the program by lines: "idle" is written, and the same word read
 * back means the program has settled. `makeTheFileViewer` writes a desktop entry that registers
 * the program as a handler for directories and makes it the default file manager.
 */
#include "e2e/SwingFrames.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "BuildPaths.h"
#include "e2e/QuillaryProgram.h"

namespace quillary::e2e {
namespace {

// Bounds how long `idle` waits for the program's answer.
constexpr auto answerLimit = std::chrono::seconds(20);

std::vector<std::string> command(const std::vector<std::string>& titles) {
    // The compiled class is checked first, so a build without Java fails with this message instead
    // of a JVM error.
    if (!std::filesystem::exists(std::filesystem::path(build_paths::javaClasses) /
                                 "SwingFrames.class")) {
        throw std::runtime_error("no Java classes in this build: run scripts/bootstrap for the JDK");
    }
    // Started the quicker way: no optimising compiler, a small heap.
    std::vector<std::string> arguments{build_paths::java, "-XX:TieredStopAtLevel=1", "-Xmx64m",
                                       "-cp", build_paths::javaClasses, "SwingFrames"};
    arguments.insert(arguments.end(), titles.begin(), titles.end());
    return arguments;
}

}  // namespace

SwingFrames::SwingFrames(const PrivateDisplay& display, const std::vector<std::string>& titles)
    : process_(command(titles), display.drivenClientOptions()) {}

bool SwingFrames::idle() {
    process_.writeLine("idle");
    // Returns false on a timeout as well as on any answer other than "idle".
    return process_.readLine(answerLimit) == "idle";
}

void SwingFrames::makeTheFileViewer(const PrivateDisplay& display) {
    // The entry goes under the display's own data directory. Its file name,
    // "quillary-swing-frames.desktop", is what is passed on as the default file manager.
    const std::filesystem::path entry =
        display.directory() / "data" / "applications" / "quillary-swing-frames.desktop";
    std::filesystem::create_directories(entry.parent_path());
    std::ofstream out(entry, std::ios::trunc);
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Swing Frames\n"
           "StartupWMClass=SwingFrames\n"
           "Exec=quillary-swing-frames %U\n"
           "MimeType=inode/directory;\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + entry.string());
    QuillaryProgram::makeDefaultFileManager(display, entry.filename().string());
}

}  // namespace quillary::e2e
