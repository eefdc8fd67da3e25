#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace platform {

// The order in which a reader of a language expects names in a list: by that language's
// alphabet (ICU's collation for the locale), accents after the plain letters, case ignored,
// so that "apple" and "gedit" come before "Xfce Terminal" and "Zoo". Texts are UTF-8;
// ill-formed bytes sort as replacement characters. Texts that differ only in case (or in
// their canonically equivalent forms) are equal. Its operations may be called from any
// thread.
class TextCollation {
public:
    // The collation of `locale`, a POSIX locale name ("de_DE.UTF-8", "sv_SE@euro"): its
    // encoding and modifier do not count. "C", "POSIX" or an empty name, and a language ICU
    // does not know, take the root collation, common to most languages.
    explicit TextCollation(std::string_view locale);
    ~TextCollation();
    TextCollation(TextCollation&&) noexcept;
    TextCollation& operator=(TextCollation&&) noexcept;

    // The collation of the process's locale for sorting: LC_ALL, else LC_COLLATE, else LANG,
    // as the C library would take it.
    static TextCollation forEnvironment();

    // Negative, zero or positive as a comes before, with, or after b.
    int compare(std::string_view a, std::string_view b) const;
    // Bytes whose order (as std::string compares them) is the texts' order: made once for
    // each of many texts, sorting compares no more than bytes.
    std::string sortKey(std::string_view text) const;

private:
    std::unique_ptr<icu::Collator> collator_;
};

}  // namespace platform
