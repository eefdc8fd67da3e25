/*
 * Writes two small windowing scripts into a directory at construction, then builds command lines
 * that run them with wish or python3. Both scripts title the main window with the first argument
 * and open one extra toplevel window for each further title. The Tcl script also accepts a leading
 * "--withdrawn": the main window then starts withdrawn and is shown once a line arrives on stdin.
 */
#include "e2e/TkPrograms.h"

#include <fstream>
#include <stdexcept>

namespace quillary::e2e {

namespace {

// With the arguments --withdrawn A B, the main window is titled A and withdrawn, .w1 is titled B,
// and the main window appears after one line is read from stdin.
constexpr const char* tkScript = R"(
set titles $argv
set withdrawn 0
if {[lindex $titles 0] eq "--withdrawn"} {
    set withdrawn 1
    set titles [lrange $titles 1 end]
}
wm title . [lindex $titles 0]
set n 0
foreach title [lrange $titles 1 end] {
    toplevel .w[incr n]
    wm title .w$n $title
}
if {$withdrawn} {
    wm withdraw .
    fileevent stdin readable {gets stdin; wm deiconify .}
}
)";

constexpr const char* pythonScript = R"(
import sys, tkinter
root = tkinter.Tk()
root.title(sys.argv[1])
for title in sys.argv[2:]:
    tkinter.Toplevel(root).title(title)
root.mainloop()
)";

// `start` is taken by value so the titles can be appended to it and the result returned.
std::vector<std::string> commandLine(std::vector<std::string> start,
                                     const std::vector<std::string>& titles) {
    start.insert(start.end(), titles.begin(), titles.end());
    return start;
}

}  // namespace

TkPrograms::TkPrograms(const std::filesystem::path& directory) : directory_(directory) {
    std::filesystem::create_directories(directory_);
    for (const auto& [name, text] :
         {std::pair{"windows.tcl", tkScript}, std::pair{"windows.py", pythonScript}}) {
        // Opening the file truncates it, so rebuilding in the same directory replaces older
        // scripts.
        std::ofstream file{directory_ / name};
        file << text;
        if (!file.flush()) throw std::runtime_error(std::string("cannot write ") + name);
    }
}

std::vector<std::string> TkPrograms::wish(const std::vector<std::string>& titles) const {
    return commandLine({"/usr/bin/wish", (directory_ / "windows.tcl").string()}, titles);
}

std::vector<std::string> TkPrograms::python(const std::vector<std::string>& titles) const {
    return commandLine({"/usr/bin/python3", (directory_ / "windows.py").string()}, titles);
}

}  // namespace quillary::e2e
