// `make run` with no display, through the script it calls: the demo on a private display, its
// picture of the panel, and an interrupt that leaves no program, temporary file or trace in the
// home behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "e2e/ChildProcess.h"

namespace {

using quillary::e2e::ChildProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bounds a failing test only.
constexpr auto patience = 60s;

fs::path makeTemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "quillary-demo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    return pattern;
}

std::uint32_t bigEndian(const std::vector<unsigned char>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

TEST(QuillaryDemoTest, WithoutADisplayItPicturesThePanelAndAnInterruptLeavesNothingBehind) {
    // Whatever the demo leaves running when it ends becomes a child of this process.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const fs::path scratch = makeTemporaryDirectory();
    const fs::path home = scratch / "home";
    const fs::path temporary = scratch / "tmp";
    fs::create_directory(home);
    fs::create_directory(temporary);

    ChildProcess::Options options;
    options.outputDescriptor = 1;
    // As over ssh: no display and no session bus either, where the bus library would launch
    // a bus for any program that asks for one.
    ChildProcess demo(
        {"/usr/bin/env", "-u", "DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u",
         "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "-u", "XDG_RUNTIME_DIR",
         "HOME=" + home.string(), "TMPDIR=" + temporary.string(), build_paths::runScript,
         build_paths::buildDirectory},
        options);

    const auto line = demo.readLine(patience);
    ASSERT_TRUE(line) << "the demo said nothing";
    const std::string marker = " is in ";
    ASSERT_NE(line->find(marker), std::string::npos) << *line;
    const fs::path picture = line->substr(line->find(marker) + marker.size());
    EXPECT_EQ(picture, fs::path(build_paths::buildDirectory) / "quillary-panel.png");

    // A PNG of a panel's size: its signature, then the header chunk with width and height.
    std::ifstream in(picture, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), 24u) << picture;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16),
              std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    EXPECT_GE(bigEndian(bytes, 16), 100u);
    EXPECT_GE(bigEndian(bytes, 20), 40u);
    EXPECT_LE(bigEndian(bytes, 16), 1280u);
    EXPECT_LE(bigEndian(bytes, 20), 800u);

    demo.signal(SIGINT);
    const auto status = demo.wait(patience);
    ASSERT_TRUE(status) << "the demo did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a program it started is left";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(fs::is_empty(temporary)) << "its temporary directory is left";
    EXPECT_TRUE(fs::is_empty(home)) << "it wrote to the home it was given";
    fs::remove_all(scratch);
}

}  // namespace
