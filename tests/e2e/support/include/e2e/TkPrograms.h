#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillary::e2e {

// Real Tk programs of several windows, as Tk's shell (wish) and Python (with tkinter) run
// them: each makes its main window, titled by the first title, and one more top-level window
// for each further title, all at start, before the main window maps. Tk gives the further
// windows the class "Toplevel"; the main window's class is the script's name ("Windows.tcl")
// for wish and "Tk" for Python. A wish program given "--withdrawn" before its titles keeps its
// main window withdrawn until a line comes on its standard input.
class TkPrograms {
public:
    // Writes the scripts into the directory.
    explicit TkPrograms(const std::filesystem::path& directory);

    // The command lines that start them.
    std::vector<std::string> wish(const std::vector<std::string>& titles) const;
    std::vector<std::string> python(const std::vector<std::string>& titles) const;

private:
    std::filesystem::path directory_;
};

}  // namespace quillary::e2e
