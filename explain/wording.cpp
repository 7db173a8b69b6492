/*
 * Turns the results of the chase tests, the design review and the answer check into English
 * sentences. The functions take finished data and return strings; they print nothing and keep no
 * state. At the bottom, json_name and display_name escape raw name bytes; names, columns and
 * review_columns join such names into lists, and the item, step and message functions set those
 * lists into sentences. Rows and dependencies are counted from zero in the data and from one in
 * the text. An empty optional stands for a result that was not reached, so it is tested before the
 * value is read. Some texts hold line breaks for a terminal, which one_line and message fold into
 * spaces.
 */
#include "explain/wording.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "design/preservation.h"
#include "design/redundancy.h"
#include "problem/invisible.h"
#include "problem/warnings.h"
#include "tableau/full_chase.h"

namespace lossless::wording {

namespace {

// The length of the UTF-8 sequence starting at `at` when it is one valid, printable,
// visible character, else 0.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there, and each
    // range test below would go wrong.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    // A backslash counts as not printable so that json_name escapes it too. A name that really
    // holds the four characters \x41 then comes out as \x5cx41 and cannot be mistaken for an
    // escaped byte.
    if (lead < 0x80) return (lead >= 0x20 && lead != 0x7F && lead != '\\') ? 1 : 0;
    std::size_t length = 0;
    std::uint32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms. Bytes 0x80
    // to 0xBF are continuation bytes and cannot lead, and leads above 0xF4 would lie past
    // U+10FFFF, so all of these end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads its
    // continuation bytes; without this the loop would read past the view.
    if (at + length > text.size()) return 0;
    // Each continuation byte must have the form 10xxxxxx and adds six bits. For E2 82 AC the code
    // goes from 0x02 to 0x82 to 0x20AC.
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    // Indexed by length, so the first two entries only fill places: length is 2, 3 or 4 here. A
    // code below its entry is an overlong form, as with E0 80 80, which decodes to 0 although
    // three bytes start at 0x800. Surrogates are refused as well, since UTF-8 does not encode
    // them.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code >= 0x80 && code < 0xA0) return 0;  // C1 controls
    if (is_invisible(code)) return 0;
    return length;
}

// Columns a terminal gives a character: 2 for East Asian wide and fullwidth ones, 0
// for combining marks, 1 for the rest.
std::size_t columns_of(std::uint32_t code) {
    // Both ends of a range belong to it. A code in none of the ranges below counts as one column,
    // so a character outside the listed blocks is laid out as a narrow one.
    const auto in = [&](std::uint32_t low, std::uint32_t high) { return code >= low && code <= high; };
    if (in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x20D0, 0x20FF) || in(0xFE20, 0xFE2F)) {
        return 0;
    }
    if (in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) || in(0x4E00, 0x9FFF) ||
        in(0xA000, 0xA4CF) || in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) || in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) ||
        in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1F64F) || in(0x1F900, 0x1F9FF) || in(0x20000, 0x3FFFD)) {
        return 2;
    }
    return 1;
}

// Takes the index from zero and prints it from one: row(0) is "row 1".
std::string row(std::size_t r) { return "row " + std::to_string(r + 1); }

// The column is a position in problem.universe, not a NameId, and must be less than its size, as
// the subscript is not checked. Columns numbered past the universe, for names no scheme lists,
// have to go through review_columns instead.
std::string attribute(const Problem& problem, std::uint32_t column) {
    return display_name(problem.name(problem.universe[column]));
}

// Changes the first byte alone and leaves an empty string as it is. The cast is needed because
// std::toupper is undefined for negative values other than EOF.
std::string capitalized(std::string sentence) {
    if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    return sentence;
}

// The counterpart of capitalized, for a sentence that is to follow a label or stand in the middle
// of another: "Row 2 is fully marked." becomes "row 2 is fully marked."
std::string uncapitalized(std::string sentence) {
    if (!sentence.empty()) sentence[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[0])));
    return sentence;
}

// The two tests' steps end alike: what the pass that ends the test does, what the
// budget counts, and where the final tableau comes from when the list is cut short.
struct StepsEnd {
    // A clause without a full stop; steps_end puts it after "pass N: " and adds the stop.
    const char* last_pass;
    // A plural noun for what is counted, set right after the budget's number.
    const char* work;
    // Continues the words "comes from the fast", so it starts with the test's name and may go on
    // with a relative clause.
    const char* fast_test;
};

// The pass that ends a test is the one after last_pass: with last_pass 2 the text reads "pass 3:
// nothing changes; ...", and with 0 it reads "pass 1". When the list was cut short, last_pass is
// not used and the number of steps is told instead. The result may span several lines and has no
// line break at its end.
std::string steps_end(bool cut_short, std::size_t last_pass, std::size_t steps, const StepsEnd& text) {
    if (!cut_short) return "pass " + std::to_string(last_pass + 1) + ": " + text.last_pass + ".";
    return "cut short after " + plural(steps, "step", "steps") + ": showing every step would take more than\n" +
           number(steps_work_budget) + " " + text.work + " on this problem. The tableau below comes from the fast\n" +
           text.fast_test + ".";
}

// Kept in one place so that the one-line notice and the two-line notice of a stopped full chase
// quote the same budget in the same words.
std::string work_units() {
    return number(full_chase_work_budget) + " units of work (merging symbols and comparing rows)";
}

// The first character of `text`, a valid UTF-8 sequence, as U+XXXX.
std::string code_point_of(std::string_view text) {
    // There is no lead byte to read in an empty text, so it gets a fixed answer before text[0] is
    // touched.
    if (text.empty()) return "U+0000";
    std::uint32_t code = static_cast<unsigned char>(text[0]);
    if (code >= 0xC0) {
        // The length comes from the lead byte but is capped at what the text holds, so the loop
        // below stays within it.
        const std::size_t size = std::min<std::size_t>(code >= 0xF0 ? 4 : code >= 0xE0 ? 3 : 2, text.size());
        // The shift leaves just the payload bits of the lead byte: for size 3 the mask is 0x0F. E2
        // 80 8B goes from 0x02 to 0x80 to 0x200B, shown as U+200B.
        code &= 0x7F >> size;
        for (std::size_t k = 1; k < size; ++k) code = (code << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
    }
    // Enough for "U+", the eight hex digits a 32-bit value can need and the closing NUL. The
    // format pads to four digits and lets larger codes take more, as in U+1F300.
    char shown[16];
    std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(code));
    return shown;
}

// Names how a stray line was taken, for the heading and comment warnings. A section other than
// schemes counts as the dependencies.
std::string read_as(Warning::Section section) {
    return section == Warning::Section::schemes ? "a scheme" : "a dependency";
}

}  // namespace

// ---- Names ---------------------------------------------------------------------------

std::string display_name(std::string_view name) {
    // json_name writes something for each byte or character it meets, so its result is empty
    // exactly when the name is. Two quotes stand in for that case, as an empty name would vanish
    // in a list such as "A,,B".
    std::string shown = json_name(name);
    return shown.empty() ? std::string("\"\"") : shown;
}

// Keeps what printable_sequence accepts and writes other bytes as \x and two hex digits, so the
// result is valid UTF-8 whatever bytes the name holds. The bytes 41 C3 28 give A\xc3(, because 28
// does not continue the sequence C3 opens. Unlike display_name it leaves an empty name empty.
std::string json_name(std::string_view name) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        if (const std::size_t length = printable_sequence(name, at)) {
            shown.append(name.substr(at, length));
            at += length;
            continue;
        }
        // One byte is consumed, not a whole sequence, so that a valid character right after a bad
        // byte is still found. A refused three-byte character comes out as three escapes, since
        // its continuation bytes cannot lead.
        const auto byte = static_cast<unsigned char>(name[at++]);
        shown += "\\x";
        shown += hex[byte >> 4];
        shown += hex[byte & 0xF];
    }
    return shown;
}

// Counts terminal columns rather than bytes, for use where text is fitted to a width. The sequence
// length is taken from the lead byte with no further check, so the argument should be text that
// display_name or json_name has already escaped.
std::size_t display_width(std::string_view shown) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < shown.size();) {
        const auto lead = static_cast<unsigned char>(shown[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2 and the mask
        // 0x1F, giving 0x03 and then 0xE9, which takes one column.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && at + k < shown.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(shown[at + k]) & 0x3F);
        }
        width += columns_of(code);
        at += length;
    }
    return width;
}

// Keeps the order and the repeats of the ids, and gives an empty string for no ids. There is no
// space after the comma, which is how lists of names look throughout these texts.
std::string names(const Problem& problem, std::span<const NameId> ids) {
    std::string out;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k != 0) out += ',';
        out += display_name(problem.name(ids[k]));
    }
    return out;
}

// lhs and rhs run in parallel, so one index picks both sides, as in "A,B->C". The names appear in
// the order the problem holds them.
std::string dependency(const Problem& problem, std::size_t k) {
    return names(problem, problem.lhs[k]) + "->" + names(problem, problem.rhs[k]);
}

std::string columns(const Problem& problem, const Account& account, const Columns& unordered) {
    // Sets are shown in the order in_column_order gives, so the text does not depend on the order
    // in which the columns were collected. The columns must all lie in the universe, because
    // attribute looks them up there.
    const Columns ordered = in_column_order(account, unordered);
    std::string out;
    for (std::size_t k = 0; k < ordered.size(); ++k) out += (k == 0 ? "" : ",") + attribute(problem, ordered[k]);
    return out;
}

// Each line break becomes one space, so the length stays the same. A text that has a line break
// next to a space would keep both as spaces.
std::string one_line(std::string sentence) {
    std::replace(sentence.begin(), sentence.end(), '\n', ' ');
    return sentence;
}

// Counts and budgets go through here so that large numbers get one format. Row and dependency
// numbers mostly use std::to_string directly.
std::string number(std::uint64_t count) { return grouped_number(count); }

// Makes a sentence that stands alone from a clause written to follow a label: "the tableau is too
// large ..." becomes "The tableau is too large ...", on one line.
std::string message(std::string sentence) { return capitalized(one_line(std::move(sentence))); }

// Only a count of exactly 1 takes the singular, so zero reads "0 steps". Both forms are given in
// full, which lets irregular plurals such as "dependencies" work.
std::string plural(std::size_t count, const char* one, const char* many) {
    return number(count) + " " + (count == 1 ? one : many);
}

// ---- Symbols -------------------------------------------------------------------------

std::string own_symbol(std::size_t row) { return "b" + std::to_string(row + 1); }

// A symbol value is either the special value textbook::distinguished or the index of the row that
// owns it, so the special value has to be tested first. The bare name distinguished is the text to
// show for it. Symbol 2 is shown as b3.
std::string symbol(textbook::Symbol symbol) {
    return symbol == textbook::distinguished ? std::string(distinguished) : own_symbol(symbol);
}

// ---- Verdicts ------------------------------------------------------------------------

std::string_view verdict_word(bool lossless) { return lossless ? "lossless" : "not lossless"; }

std::string report_verdict(bool lossless) { return lossless ? "vesztes\u00e9gmentes" : "nem vesztes\u00e9gmentes"; }

std::string verdict(bool lossless) {
    return report_verdict(lossless) +
           (lossless ? " (lossless: the join gives back the relation)" : " (not lossless: the join may add tuples)");
}

// The test asks whether there is a value, not what it is: row 0 is a proper answer and reads "Row
// 1 is fully marked."
std::string marking_outcome(std::optional<std::size_t> full_row) {
    return full_row ? "Row " + std::to_string(*full_row + 1) + " is fully marked." : "No row is fully marked.";
}

std::string full_chase_outcome(std::optional<std::size_t> full_row) {
    return full_row ? "Row " + std::to_string(*full_row + 1) + " holds only distinguished symbols."
                    : "No row holds only distinguished symbols.";
}

std::string marking_verdict_line(bool lossless) { return "Verdict of the marking test: " + verdict(lossless); }

std::string full_chase_verdict_line(bool lossless) { return "Verdict of the full chase: " + verdict(lossless); }

// The outcome functions return whole sentences with a capital, so it is lowered to follow the
// colon: with the label "Full chase" this gives "Full chase: no row holds only distinguished
// symbols."
std::string labelled(std::string_view label, std::string outcome) {
    return std::string(label) + ": " + uncapitalized(std::move(outcome));
}

std::string full_chase_stopped() { return "Full chase: cut short after " + work_units() + "; no verdict."; }

// The same news as full_chase_stopped, but broken over two lines and without a label, for a place
// where a heading or label already names the test.
std::string full_chase_no_tableau() {
    return "cut short after " + work_units() + ":\nno final tableau and no verdict.";
}

// Equal verdicts are settled first, which leaves two ways to differ. A full chase that finds the
// decomposition lossless while the marking test does not is the explainable one, as the marking
// test works under tighter rules; the reverse gets a message of its own.
std::string comparison(bool marking, bool full) {
    if (marking == full) return "The two verdicts agree.";
    if (full) {
        return "The verdicts differ. The marking test never makes two unmarked cells equal, and it\n"
               "lets a dependency act on two rows only when each right-side attribute is marked in\n"
               "one of them; the full chase has neither limit.";
    }
    return "The verdicts differ, which the full chase should never allow: please report this\nproblem.";
}

// ---- Why the steps end early ---------------------------------------------------------

std::string too_large_to_follow() { return "the tableau is too large to follow step by step"; }

// This and the next two reasons are clauses in lower case without a full stop, meant to be set
// into a longer sentence or passed through message. The limits are read from the constants, so the
// text follows a change of budget.
std::string marking_steps_cut_short_reason() {
    return "the steps would take more than " + number(steps_work_budget) + " name tests";
}

std::string full_chase_steps_cut_short_reason() {
    return "the steps would take more than " + number(steps_work_budget) +
           " row comparisons; the verdict comes from the fast full chase";
}

std::string full_chase_stopped_reason() { return "stopped after " + number(full_chase_work_budget) + " units of work"; }

// ---- The problem as read -------------------------------------------------------------

std::string counts(const Problem& problem) {
    // The number of dependencies is the size of lhs, which has one entry for each. Three schemes,
    // five attributes and one dependency read "3 schemes, 5 attributes, 1 dependency."
    return plural(problem.schemes.size(), "scheme", "schemes") + ", " +
           plural(problem.universe.size(), "attribute", "attributes") + ", " +
           plural(problem.lhs.size(), "dependency", "dependencies") + ".";
}

std::string no_schemes() { return "no schemes"; }

std::string no_dependencies() { return "no dependencies"; }

std::string scheme_item(const Problem& problem, std::size_t r) {
    return row(r) + ": " + names(problem, problem.schemes[r]);
}

// The number counts from one, and later texts such as closure_step and cover_step refer to
// dependencies by the same number.
std::string dependency_item(const Problem& problem, std::size_t k) {
    return "dependency " + std::to_string(k + 1) + ": " + dependency(problem, k);
}

// The line number is printed as the warning holds it, with nothing added, unlike the indices of
// rows and dependencies.
std::string warning_item(const Warning& warning) {
    return "line " + std::to_string(warning.line) + ": " + warning_message(warning);
}

// Closes a list that was cut to its first items; count is the number left out, and it picks the
// singular or the plural.
std::string more(std::size_t count, const char* thing, const char* things) {
    return "and " + number(count) + " more " + (count == 1 ? thing : things) + " (--json lists every one)";
}

std::string warning_message(const Warning& warning) {
    using Kind = Warning::Kind;
    // at() throws if a warning carries fewer names than its message needs. The similar_names,
    // trailing_punctuation, separator and typo messages use two names, so whoever builds such a
    // warning must fill both, in the order the sentence uses them.
    const auto name = [&](std::size_t k) { return display_name(warning.names.at(k)); };
    // The messages start in lower case because warning_item sets them after "line N: ". There is
    // no default case: a kind without a case here falls out of the switch and gives an empty
    // message, so a new kind needs a sentence of its own.
    switch (warning.kind) {
        case Kind::ignored_lines:
            if (warning.line == warning.last_line) {
                return "this line comes after the blank line that ends the dependencies and was ignored";
            }
            return "lines " + std::to_string(warning.line) + "-" + std::to_string(warning.last_line) +
                   " come after the blank line that ends the dependencies and were ignored";
        case Kind::blank_first_line:
            return "the first line is blank, which ends the schemes at once: there are no schemes, and the lines "
                   "after it are read as dependencies";
        case Kind::byte_order_mark:
            return "the file starts with a UTF-8 byte-order mark, which becomes part of the first name";
        case Kind::carriage_returns:
            return "carriage returns inside the line: a carriage return alone does not end a line here, so "
                   "several lines read as one";
        case Kind::empty_name:
            return "an empty name (two commas together, or a comma at an end)";
        case Kind::unusual_space:
            return "the name " + name(0) + " holds an invisible or unusual space character";
        case Kind::similar_names:
            // other_line belongs to the first name. The second name's place is not repeated, as
            // the warning's own line number stands in front of the message.
            return "the names " + name(0) + " (line " + std::to_string(warning.other_line) + ") and " + name(1) +
                   " differ only in case or in invisible characters; they are two attributes";
        case Kind::several_arrows:
            return "several arrows: only the names before the first and after the last count";
        case Kind::no_arrow:
            return "no ->, so the line reads as a dependency of its names on themselves";
        case Kind::unknown_name:
            return "no scheme lists " + name(0) + ", so this dependency never acts";
        case Kind::empty_file:
            return "the file is empty: there are no schemes and no dependencies";
        case Kind::utf16:
            return "the file is UTF-16 text (what some editors save as \"Unicode\"), which is read here byte by "
                   "byte, so every name holds NUL bytes: save it as UTF-8";
        case Kind::invisible_blank_line:
            // The raw name is passed on, since an escaped form would start with a backslash and
            // hide the code point. Just its first character is reported, so the name has to begin
            // with the invisible one.
            return "this line looks blank but holds the invisible character " + code_point_of(warning.names.at(0)) +
                   (warning.section == Warning::Section::schemes
                        ? ", so it does not end the schemes: the dependencies after it are read as schemes"
                        : ", so it does not end the dependencies: the lines after it are read as dependencies");
        case Kind::arrow_in_scheme:
            return "a scheme holding \"->\" (the name " + name(0) +
                   "): the blank line between the schemes and the dependencies seems to be missing, so the "
                   "dependencies are read as schemes";
        case Kind::heading:
            return "the line " + name(0) + " looks like a heading, but a problem file has none: it is read as " +
                   read_as(warning.section);
        case Kind::comment:
            return "the line " + name(0) + " looks like a comment, but a problem file has none: it is read as " +
                   read_as(warning.section);
        case Kind::relation_header:
            return "the line " + name(0) +
                   " looks like the whole relation written as a header, but it is read as a scheme: list only the "
                   "schemes of the decomposition";
        case Kind::whole_relation:
            return "the first scheme holds every name of the others, so the decomposition is lossless whatever "
                   "the dependencies say; if it is the whole relation, leave it out";
        case Kind::trailing_punctuation:
            // The first name is the one written with the mark and the second the one it was
            // probably meant to be. The mark itself is the last byte of the first name, which must
            // not be empty, as back() is undefined on an empty string.
            return "the name " + name(0) + " ends in \"" + warning.names.at(0).back() + "\", so it is not " + name(1) +
                   ": names are separated by commas, with nothing at the end of the line";
        case Kind::separator:
            // The second text is the suggested rewriting. It may hold commas and still come
            // through display_name unchanged, because a comma is a printable ASCII character.
            return "the name " + name(0) + " is one attribute, as names are separated only by commas; if it means " +
                   "several, write " + name(1);
        case Kind::typo:
            return "the name " + name(0) + " stands only here, while the dependencies use " + name(1) + " (line " +
                   std::to_string(warning.other_line) + "): a typo? They are two attributes";
        case Kind::empty_left_side:
            return "nothing before the arrow: the left side is the empty name";
        case Kind::empty_right_side:
            return "nothing after the arrow: the right side is the empty name";
    }
    return "";
}

std::string unknown_names(const Problem& problem, const std::vector<NameId>& unknown) {
    std::string listed;
    // At most unknown_names_shown names are quoted and the rest are counted. The list should not
    // be empty, since the sentence is built around at least one name.
    for (std::size_t k = 0; k < std::min(unknown_names_shown, unknown.size()); ++k) {
        listed += (k == 0 ? "" : ", ") + display_name(problem.name(unknown[k]));
    }
    if (unknown.size() > unknown_names_shown) {
        listed += " and " + number(unknown.size() - unknown_names_shown) + " more";
    }
    return "No scheme lists " + listed +
           "; both chases and the preservation test leave out every dependency that names " +
           (unknown.size() == 1 ? "it" : "one of them") + ".";
}

// ---- Tables and steps ----------------------------------------------------------------

std::string tableau_too_large(const Problem& problem) {
    // The tableau has a row for each scheme and a column for each attribute of the universe. The
    // limits are printed from the constants that set them, so the text cannot drift from a changed
    // limit.
    return "The tableau has " + plural(problem.schemes.size(), "row", "rows") + " and " +
           plural(problem.universe.size(), "column", "columns") + ", too large to show\n(tables and steps " +
           "are shown up to " + std::to_string(explain_max_rows) + " rows and " + std::to_string(explain_max_columns) +
           " columns;\n--full shows them up to " + number(full_detail_cell_limit) + " cells).";
}

std::string tableau_before_heading() {
    // Explains the two kinds of cell text that symbol produces; bK here matches the b and row
    // number that own_symbol writes.
    return "Tableau before the chase (" + std::string(distinguished) +
           ": the column's distinguished symbol, a marked cell;\nbK: a symbol of row K's own, an unmarked cell):";
}

std::string marking_steps_heading() {
    return "Marking test, step by step (a dependency marks its right side in two rows that are\n"
           "both marked on its left side, when each right-side attribute is marked in one of them):";
}

std::string marking_after_heading() { return "Tableau after the marking test:"; }

std::string full_chase_steps_heading() {
    return "Full chase, step by step (two rows that agree on the left side of a dependency are\n"
           "made to agree on its right side: " +
           std::string(distinguished) +
           " wins over bK, and of two b symbols the one of the\nlower-numbered row stays, in every row of the column):";
}

std::string full_chase_after_heading() { return "Tableau after the full chase:"; }

std::string marking_reason(const Problem& problem, const marking::Step& step) {
    // Tells whether this step itself put the mark on the cell. That is what separates a mark that
    // was there before, and so can justify the step, from one the step added.
    const auto marked_here = [&](std::size_t row, std::uint32_t column) {
        return std::find(step.marked.begin(), step.marked.end(), std::pair{row, column}) != step.marked.end();
    };
    // A dependency with an empty left side applies to any two rows, so there is no agreement to
    // quote.
    const auto lhs = problem.lhs[step.dependency];
    std::string reason = lhs.empty() ? "no left side to agree on" : "both marked on " + names(problem, lhs);
    std::string right;
    for (NameId id : problem.rhs[step.dependency]) {
        // Each right-side name is explained by the row that already had its mark. If the step
        // marked C in row 2 while working on rows 1 and 2, the mark came from row 1, so the text
        // reads "C in row 1"; if it marked C in neither row, both had it before.
        const std::uint32_t c = problem.column[id];
        const std::string where = marked_here(step.row_i, c)   ? row(step.row_j)
                                  : marked_here(step.row_j, c) ? row(step.row_i)
                                                               : std::string("both");
        right += (right.empty() ? "" : ", ") + display_name(problem.name(id)) + " in " + where;
    }
    return reason + "; " + right;
}

// The left side is quoted with the symbols the two rows share, as they stood for this step: a
// column B with shared symbol 1 reads "B = b2". No agreed columns means the left side was empty.
std::string full_chase_reason(const Problem& problem, const textbook::Step& step) {
    if (step.agreed.empty()) return "no left side to agree on";
    std::string reason = "they agree on ";
    for (std::size_t k = 0; k < step.agreed.size(); ++k) {
        const auto [column, shared] = step.agreed[k];
        reason += (k == 0 ? "" : ", ") + attribute(problem, column) + " = " + symbol(shared);
    }
    return reason;
}

std::string marking_effect(const Problem& problem, const marking::Step& step) {
    std::string effect = "marks ";
    // Each mark names its row, since the cells a step marks need not lie in the same row.
    for (std::size_t k = 0; k < step.marked.size(); ++k) {
        const auto [r, column] = step.marked[k];
        effect += (k == 0 ? "" : ", ") + attribute(problem, column) + " in " + row(r);
    }
    return effect;
}

std::string full_chase_effect(const Problem& problem, const textbook::Step& step) {
    std::string effect;
    for (std::size_t k = 0; k < step.changes.size(); ++k) {
        // Written as an assignment, with the symbol that goes on the left and the one that stays
        // on the right: from 2 and to 0 in column B read "b3 := b1 in B". The change holds for the
        // column, so no row is named.
        const textbook::Change& change = step.changes[k];
        effect += (k == 0 ? "" : "; ") + symbol(change.from) + " := " + symbol(change.to) + " in " +
                  attribute(problem, change.column);
    }
    return effect;
}

std::string outside_reading(const Problem& problem, const Account& account, const OutsideReading& reading) {
    // Names that differ from a scheme's name by case alone are dealt with first and end the
    // function: if they are typos, what the dependencies imply through them would only mislead.
    if (!reading.case_twins.empty()) {
        std::string pairs;
        for (const auto& [outside, twin] : reading.case_twins) {
            pairs += (pairs.empty() ? "" : ", ") + display_name(problem.name(outside)) + " for " +
                     display_name(problem.name(twin));
        }
        return "Every name no scheme lists matches a scheme's name but for case (" + pairs +
               "): likely typos. Written as the schemes write them, those dependencies would act; no scheme "
               "is proposed for a mistake in the names.";
    }
    // An empty string means there is nothing to tell, so a caller can test the result before
    // printing it.
    if (reading.implied.empty()) return {};
    // Ten dependencies are written out and the rest counted: with 12 implied, the list ends in "
    // and 2 more".
    constexpr std::size_t shown = 10;
    std::string implied;
    for (std::size_t k = 0; k < std::min(shown, reading.implied.size()); ++k) {
        const FunctionalDependency& d = reading.implied[k];
        // These dependencies are among the schemes' names, so columns can be used, which knows the
        // universe alone; the names outside it need review_columns.
        implied += (k == 0 ? "" : ", ") + columns(problem, account, d.lhs) + "->" + columns(problem, account, d.rhs);
    }
    if (reading.implied.size() > shown) implied += " and " + number(reading.implied.size() - shown) + " more";
    std::string out =
        "Read as a textbook would, the names no scheme lists stand outside the relation, and through "
        "them the dependencies imply " +
        implied + " among the schemes' names.";
    // The verdict has three states. A missing one means the chase under these dependencies did not
    // finish, and it has to be ruled out before the value is read on the next line.
    if (!reading.full_lossless) return out + " The full chase under them was cut short.";
    return out + (*reading.full_lossless ? " Under them the full chase finds the decomposition lossless."
                                         : " Under them the full chase still finds the decomposition lossy.");
}

std::string divergence(const Problem& problem, const Account& account, const Divergence& divergence) {
    std::string out;
    if (divergence.step) {
        // divergence.step is an index into the steps of the full chase held by account, so the two
        // must come from the same run.
        const textbook::Step& step = account.full.steps[*divergence.step];
        out = "The first step the marking test cannot take is step " + number(*divergence.step + 1) +
              " of the full chase (pass " + number(step.pass) + ", rows " + number(step.row_i + 1) + " and " +
              number(step.row_j + 1) + ", " + dependency(problem, step.dependency) + "): ";
        // A change whose new symbol is not the distinguished one joins two unmarked cells, which
        // is the move the marking test lacks. The step pointed to must hold such a change; the
        // first of them is quoted, even when the step makes others.
        const auto made_equal = std::find_if(step.changes.begin(), step.changes.end(),
                                             [](const textbook::Change& c) { return c.to != textbook::distinguished; });
        out += "it makes two unmarked cells equal (" + symbol(made_equal->from) + " := " + symbol(made_equal->to) +
               " in " + attribute(problem, made_equal->column) + "), which the marking test never does.";
        out += "\n";
    }
    // This sentence stands with or without a step before it. It tells whether the difference comes
    // from the way right sides are grouped: A->B,C and the pair A->B, A->C mean the same, yet the
    // marking test may treat them differently.
    return out + (divergence.split_agrees
                      ? "With every right side split into single names, the marking test agrees: its verdict "
                        "depends on how the dependencies are written."
                      : "Splitting the right sides into single names does not change the marking test's verdict.");
}

// Shared by both tests: the reason and the effect come ready-made from marking_reason and
// marking_effect or from their full chase counterparts. The pass is printed as given, while the
// rows and the dependency are indices from zero.
std::string step_line(const Problem& problem, std::size_t pass, std::size_t row_i, std::size_t row_j,
                      std::size_t dependency_index, const std::string& reason, const std::string& effect) {
    return "pass " + std::to_string(pass) + ", rows " + std::to_string(row_i + 1) + " and " +
           std::to_string(row_j + 1) + ", " + dependency(problem, dependency_index) + " (" + reason + "): " + effect;
}

// The braces fill StepsEnd by position, so the texts must stay in the order of its fields: what
// ends the test, what the budget counts, and the fast test.
std::string marking_steps_end(bool cut_short, std::size_t last_pass, std::size_t steps) {
    return steps_end(
        cut_short, last_pass, steps,
        {"nothing marked; the marking test ends", "name tests", "marking test, which marks the same cells"});
}

std::string full_chase_steps_end(bool cut_short, std::size_t last_pass, std::size_t steps) {
    return steps_end(
        cut_short, last_pass, steps,
        {"nothing changes; the full chase ends", "row comparisons", "full chase, which ends with the same symbols"});
}

// ---- Diagnosis, preservation, redundancy ---------------------------------------------

std::string closest_row(const Problem& problem, const Account& account, std::string_view test,
                        const ClosestRow& closest) {
    // The columns lacked are those that keep the row from being full, so they show how far the
    // decomposition is from lossless under this test.
    return "Why the " + std::string(test) + " finds it lossy: " + row(closest.row) + " came closest, and it lacks " +
           columns(problem, account, closest.lacks) + ".";
}

// Says so when the search for keys stopped early, so that the list below is not taken for all of
// them.
std::string keys_heading(CutShort cut) {
    return std::string("Candidate keys of the whole relation under the dependencies") +
           (is_cut_short(cut) ? " (the first ones; there are more)" : "") + ":";
}

std::string repair(const Problem& problem, const Account& account, const Repair& repair) {
    // That no name of the scheme can be dropped is said in both cases. The stronger claim, that no
    // smaller scheme works, is added only when smallest is set: a scheme can be minimal in the
    // first sense while another one has fewer names.
    std::string out = "A way out: add the scheme " + columns(problem, account, repair.add_scheme) +
                      ". The full chase then finds the decomposition\nlossless. No name of the scheme can be dropped" +
                      (repair.smallest ? ", and no smaller scheme does." : ".");
    // The repair is found with the full chase, and the stricter marking test may still fail with
    // it. In that case marking_scheme must hold a value, since it is read without a test.
    if (repair.marking_lossless) return out + "\nThe marking test agrees.";
    return out + "\nThe marking test still finds it lossy: it needs the scheme " +
           columns(problem, account, *repair.marking_scheme) + " instead\n(no name of which can be dropped).";
}

std::string preservation_heading() {
    return "Dependency preservation (can each dependency be checked without a join?):";
}

std::string preservation_outcome(const Preservation& preservation) {
    // An unfinished check is reported before the counts are looked at, because what it has found
    // so far would not support a verdict.
    if (is_cut_short(preservation.cut_short)) {
        return "not checked: the test would take more than " + number(preservation.budget) + " steps on this problem.";
    }
    const std::size_t tested = preservation.tested;
    // Has to come before the test for an empty lost list: with nothing tested that list is empty
    // too, and "all dependencies preserved" would claim a check that had nothing to look at.
    if (tested == 0) return "no dependency to check.";
    if (preservation.lost.empty()) return "all dependencies preserved.";
    // The noun follows the number tested, not the number lost: "1 of 3 dependencies not
    // preserved."
    return number(preservation.lost.size()) + " of " + number(tested) + " " +
           (tested == 1 ? "dependency" : "dependencies") + " not preserved.";
}

std::string not_preserved_item(const Problem& problem, std::size_t k) {
    return "not preserved: " + dependency(problem, k);
}

std::string redundancy_heading() { return "Redundant schemes (every name also stands in another scheme):"; }

std::string no_redundant_schemes() { return "none."; }

std::string redundant_item(const Problem& problem, const Redundancy& redundancy) {
    // Many schemes may lie within one wide scheme: quoting it whole in every item would make
    // the account grow with the square of the problem.
    constexpr std::size_t widest_quoted = 16;
    const auto within = problem.schemes[redundancy.within];
    // Up to 16 names are quoted in full; a containing scheme of 17 appears as "17 names".
    const std::string container =
        within.size() <= widest_quoted ? names(problem, within) : number(within.size()) + " names";
    const auto scheme = problem.schemes[redundancy.row];
    // Counts different names, since a scheme may list one twice: A,A,B has two. It sorts a copy,
    // because std::unique only removes neighbours and the span does not allow changes.
    const auto distinct = [](std::span<const NameId> ids) {
        std::vector<NameId> out(ids.begin(), ids.end());
        std::sort(out.begin(), out.end());
        return static_cast<std::size_t>(std::unique(out.begin(), out.end()) - out.begin());
    };
    // Lying within a scheme of as many names is being the same scheme.
    const std::string relation = distinct(scheme) == distinct(within) ? ") is the same as " : ") lies within ";
    return row(redundancy.row) + " (" + names(problem, scheme) + relation + row(redundancy.within) + " (" + container +
           ")";
}

// The full stop is part of both forms because plural puts the noun last.
std::string redundant_count(std::size_t count) { return plural(count, "redundant scheme.", "redundant schemes."); }

std::string_view normal_form_name(NormalForm form) {
    // The last enumerator breaks out to the return below the switch, so each path returns a value
    // without a default case. The other enum-to-text functions follow the same pattern, which
    // means that a value with no case would silently get the text of that last one.
    switch (form) {
        case NormalForm::first:
            return "1NF";
        case NormalForm::second:
            return "2NF";
        case NormalForm::third:
            return "3NF";
        case NormalForm::boyce_codd:
            break;
    }
    return "BCNF";
}

std::string_view cover_rule_name(CoverRule rule) {
    switch (rule) {
        case CoverRule::split:
            return "split";
        case CoverRule::trivial:
            return "trivial";
        case CoverRule::repeated:
            return "repeated";
        case CoverRule::extraneous:
            return "extraneous";
        case CoverRule::redundant:
            break;
    }
    return "redundant";
}

std::string_view violation_message(ViolationReason reason) {
    switch (reason) {
        case ViolationReason::not_superkey:
            return "the left side is not a superkey";
        case ViolationReason::not_prime:
            return "the left side is not a superkey and the right side is not prime";
        case ViolationReason::part_of_key:
            break;
    }
    return "the right side is not prime and depends on part of a key";
}

std::string_view review_cut_short_reason(CutShort cut) {
    // The texts are reasons to follow "cut short, as ". CutShort::no has none, so callers test for
    // it before they ask.
    switch (cut) {
        case CutShort::no:
            return "";
        case CutShort::work:
            return "its work budget ran out";
        case CutShort::review:
            return "the budget for all schemes ran out first";
        case CutShort::depends:
            break;
    }
    return "it builds on a part that was cut short";
}

// ---- The design review, as the text gives it ----------------------------------------

namespace {

// The form a violation keeps a scheme from.
std::string_view next_form_up(NormalForm form) {
    // Third normal form and BCNF share an answer, as there is no form above BCNF here.
    switch (form) {
        case NormalForm::first:
            return "2NF";
        case NormalForm::second:
            return "3NF";
        case NormalForm::third:
        case NormalForm::boyce_codd:
            break;
    }
    return "BCNF";
}

// "a, b and c".
std::string joined(const std::vector<std::string>& parts) {
    // One part is given alone, two become "a and b", three become "a, b and c", and none give an
    // empty string.
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        out += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    }
    return out;
}

std::string cut_short_as(CutShort cut) { return "cut short, as " + std::string(review_cut_short_reason(cut)); }

}  // namespace

std::string review_columns(const Problem& problem, const Account& account, const Columns& columns) {
    // Columns in the review run over two ranges. Those below the universe's size are the
    // relation's own; a column c from there on stands for account.unknown[c - size]. With five
    // attributes, column 6 is the second unknown name.
    const std::size_t relation = problem.universe.size();
    Columns inside;
    Columns outside;
    for (std::uint32_t c : columns) (c < relation ? inside : outside).push_back(c);
    // The relation's columns are put in order by in_column_order and the unknown names follow by
    // number, so a set reads the same however it was built.
    std::sort(outside.begin(), outside.end());
    std::string out;
    for (std::uint32_t c : in_column_order(account, inside)) out += (out.empty() ? "" : ",") + attribute(problem, c);
    for (std::uint32_t c : outside) {
        // at() throws on a column past both ranges instead of reading beyond the list of unknown
        // names.
        out += (out.empty() ? "" : ",") + display_name(problem.name(account.unknown.at(c - relation)));
    }
    // An empty set gets visible braces, so that a dependency with an empty left side reads "{}->A"
    // rather than starting with the arrow.
    return out.empty() ? "{}" : out;
}

std::string review_dependency(const Problem& problem, const Account& account, const FunctionalDependency& d) {
    return review_columns(problem, account, d.lhs) + "->" + review_columns(problem, account, d.rhs);
}

std::string review_heading() {
    return "Design review (closures take every dependency as written, names in no scheme included):";
}

std::string closures_heading() {
    return "Closures asked for (each step: the first dependency as written that adds a name):";
}

std::string closure_item(const Problem& problem, const Account& account, const ClosureAccount& closure) {
    // The names are quoted as they were asked for, in that order, and as strings, since some of
    // them may not exist in the problem.
    std::string asked;
    for (const std::string& name : closure.asked) asked += (asked.empty() ? "" : ",") + display_name(name);
    // No closure was taken because a name asked for is unknown, so the sentence tells which ones
    // instead of a result.
    if (!closure.closure) {
        std::vector<std::string> unknown;
        for (const std::string& name : closure.unknown) unknown.push_back(display_name(name));
        return "closure of " + asked + ": not taken, as the problem has no name " + joined(unknown);
    }
    const AttributeClosure& c = *closure.closure;
    std::string out = "closure of " + asked + ": " + review_columns(problem, account, c.closure);
    // A closure only grows as it is worked out, so one that was cut short is still right in what
    // it holds; the added words keep it from being read as complete.
    if (c.cut_short != CutShort::no) out += " (" + cut_short_as(c.cut_short) + "; it holds at least these)";
    return out;
}

std::string closure_step(const Problem& problem, const Account& account, const ClosureStep& step) {
    // The dependency is quoted whole as written, but just the names that were new to the closure
    // are listed as added.
    return "dependency " + std::to_string(step.dependency + 1) + ", " + dependency(problem, step.dependency) +
           ", adds " + review_columns(problem, account, step.added);
}

std::string normal_forms_heading() {
    return "Candidate keys and normal forms, under the dependencies that hold within each scheme:";
}

std::string relation_label() { return "whole relation"; }

std::string projected_heading() { return "Dependencies that hold within each scheme (a minimal cover of them):"; }

std::string projected_item(const Problem& problem, const Account& account, std::size_t row,
                           const SchemeReview& review) {
    // A wide scheme can hold many; the JSON lists every one.
    constexpr std::size_t shown = 8;
    std::string out = row_label(problem, row) + ": ";
    const auto& dependencies = review.dependencies;
    for (std::size_t k = 0; k < std::min(shown, dependencies.size()); ++k) {
        out += (k == 0 ? "" : "; ") + review_dependency(problem, account, dependencies[k]);
    }
    // An empty list can also come from a review that was cut short, in which case "none" is
    // followed by the reason, so it is not taken for a finding.
    if (dependencies.empty()) out += "none";
    if (dependencies.size() > shown) out += " and " + number(dependencies.size() - shown) + " more";
    if (review.cut_short != CutShort::no) out += " (" + cut_short_as(review.cut_short) + ")";
    return out;
}

std::string row_label(const Problem& problem, std::size_t r) {
    // Past this width the scheme would push the table apart; "Problem as read" has it.
    constexpr std::size_t widest_scheme = 40;
    const std::string scheme = names(problem, problem.schemes[r]);
    // Measured in terminal columns rather than bytes, as names in wide scripts take two columns a
    // character. A scheme over the limit leaves just "row N".
    return display_width(scheme) <= widest_scheme ? row(r) + " (" + scheme + ")" : row(r);
}

std::string normal_form_cell(const SchemeReview& review) {
    return review.normal_form ? std::string(normal_form_name(*review.normal_form)) : "?";
}

std::string keys_cell(const Problem& problem, const Account& account, const SchemeReview& review) {
    // Keys after the first stop at this width, so that the table stays readable.
    constexpr std::size_t widest_cell = 60;
    // A question mark stands for keys that were not found, in the same way that normal_form_cell
    // marks a form that was not decided.
    if (review.keys.empty()) return "?";
    // The first key is put in before any width is measured, so a row with keys shows at least one,
    // however wide.
    std::string out = review_columns(problem, account, review.keys[0]);
    std::size_t k = 1;
    // The loop ends at keys_shown or as soon as the next key would pass the width. Either way k is
    // the number of keys in the text, so the remainder below is right for both; with five keys and
    // k at 2 it reads " and 3 more".
    for (; k < std::min(keys_shown, review.keys.size()); ++k) {
        std::string more = out + "; " + review_columns(problem, account, review.keys[k]);
        if (display_width(more) > widest_cell) break;
        out = std::move(more);
    }
    if (review.keys.size() > k) out += " and " + number(review.keys.size() - k) + " more";
    return out;
}

std::string normal_form_counts(const DesignReview& design) {
    // Both arrays are indexed by the value of an enumerator, so they must have a place for each
    // one of NormalForm and CutShort.
    std::size_t in[4] = {0, 0, 0, 0};
    std::size_t cut[4] = {0, 0, 0, 0};
    // Schemes the review never got to have no entry in design.schemes, so their number is put in
    // first. It must precede the loop, which adds to the same place.
    cut[static_cast<std::size_t>(CutShort::review)] = design.schemes_not_reviewed;
    for (const SchemeReview& review : design.schemes) {
        if (review.normal_form) ++in[static_cast<std::size_t>(*review.normal_form)];
        // A scheme whose form is known but whose review was cut short counts in both arrays, so
        // the parts of the sentence can add up to more than the number of rows. Finished reviews
        // are counted under CutShort::no, which is not printed.
        ++cut[static_cast<std::size_t>(review.cut_short)];
    }
    std::vector<std::string> parts;
    for (const NormalForm form : {NormalForm::boyce_codd, NormalForm::third, NormalForm::second, NormalForm::first}) {
        const std::size_t count = in[static_cast<std::size_t>(form)];
        if (count != 0) parts.push_back(number(count) + " in " + std::string(normal_form_name(form)));
    }
    for (const CutShort reason : {CutShort::work, CutShort::review, CutShort::depends}) {
        const std::size_t count = cut[static_cast<std::size_t>(reason)];
        if (count != 0) parts.push_back(number(count) + " " + cut_short_as(reason));
    }
    return "of the " + plural(design.scheme_count(), "row", "rows") + ": " + joined(parts) + ".";
}

std::string scheme_cut_short(const Problem& problem, std::optional<std::size_t> row, const SchemeReview& review) {
    // No row means the review is of the relation as a whole. What was found before the cut still
    // holds, so the text limits itself to what may be missing.
    return (row ? row_label(problem, *row) : relation_label()) + ": " + cut_short_as(review.cut_short) +
           "; what it lists holds, but there may be more keys" +
           (review.normal_form ? "." : ", and its normal form is not known.");
}

std::string violations_heading() {
    return "Violations (per scheme below BCNF, a dependency that keeps it from the next form up):";
}

std::string no_violations(bool all_decided) {
    return all_decided ? "none found."
                       : "none found, but not decided for every scheme: the budget ran out before some were.";
}

std::string violation_item(const Problem& problem, const Account& account, std::optional<std::size_t> row,
                           const SchemeReview& review) {
    // A review without a normal form is treated as first normal form, so its violation is told
    // against 2NF. value() throws if there is no violation, so the function is only for reviews
    // that have one.
    return (row ? row_label(problem, *row) : "the " + relation_label()) + " is not in " +
           std::string(next_form_up(review.normal_form.value_or(NormalForm::first))) + ": " +
           violation_reason(problem, account, review, review.violation.value());
}

std::string violation_reason(const Problem& problem, const Account& account, const SchemeReview& review,
                             const Violation& v) {
    const std::string out = review_dependency(problem, account, v.dependency) + ", where ";
    // For a partial dependency the text names the key concerned, which says more than the general
    // message.
    if (v.reason == ViolationReason::part_of_key) {
        Columns lhs = v.dependency.lhs;
        // std::includes needs both ranges sorted. The left side is sorted in a copy; the keys in
        // the review must already be in ascending order.
        std::sort(lhs.begin(), lhs.end());
        const auto holds_lhs = [&](const Columns& key) {
            // The key must be larger than the left side, so that the left side is a proper part: A
            // is part of the key A,B, but not of the key A.
            return key.size() > lhs.size() && std::includes(key.begin(), key.end(), lhs.begin(), lhs.end());
        };
        const auto key = std::find_if(review.keys.begin(), review.keys.end(), holds_lhs);
        // If none of the listed keys fits, the general message below is used, which speaks of a
        // key without naming it.
        if (key != review.keys.end()) {
            return out + "the right side is not prime and depends on part of the key " +
                   review_columns(problem, account, *key) + ".";
        }
    }
    return out + std::string(violation_message(v.reason)) + ".";
}

std::string cover_heading() {
    return "Minimal cover (each right side one name, equivalent to the dependencies as written):";
}

std::string no_dependencies_to_cover() { return "empty: no dependency says anything that is not trivial."; }

std::string cover_steps_heading() { return "How it was found:"; }

std::string cover_step(const Problem& problem, const Account& account, const CoverStep& step) {
    const std::string rule(cover_rule_name(step.rule));
    const std::string before = review_dependency(problem, account, step.before);
    // Split, trivial and repeated steps quote the dependency with its number as the source, so the
    // wording here has no "from".
    const std::string written = " (dependency " + std::to_string(step.dependency + 1) + ")";
    // Extraneous and redundant steps take a part of it, perhaps already reduced.
    const std::string from = " (from dependency " + std::to_string(step.dependency + 1) + ")";
    std::vector<std::string> after;
    // The replacements are worked out once for all the rules; an empty list means the step removed
    // the dependency.
    for (const FunctionalDependency& d : replacements(step)) after.push_back(review_dependency(problem, account, d));
    switch (step.rule) {
        case CoverRule::split:
            return rule + ": " + before + written + " becomes " + joined(after);
        case CoverRule::trivial:
            return rule + ": " + before + written +
                   (after.empty() ? " is dropped, as its right side lies within its left"
                                  : " becomes " + joined(after) +
                                        ": a name on both sides is dropped from the right side, as the trivial part");
        case CoverRule::repeated:
            return rule + ": " + before + written + " is dropped, as it came before";
        case CoverRule::extraneous: {
            // The dropped names are found as the old left side less the new one, and
            // std::set_difference needs both in ascending order. From A,B->C to A->C it yields B.
            // An extraneous step must have a replacement, or at(0) throws.
            Columns dropped;
            const Columns& kept = step.after.at(0).lhs;
            std::set_difference(step.before.lhs.begin(), step.before.lhs.end(), kept.begin(), kept.end(),
                                std::back_inserter(dropped));
            return rule + ": " + before + from + " becomes " + joined(after) + ", as " +
                   review_columns(problem, account, kept) + " alone determines " +
                   review_columns(problem, account, step.before.rhs) + " (" +
                   review_columns(problem, account, dropped) + " is extraneous)";
        }
        case CoverRule::redundant:
            break;
    }
    // A more telling reason is given when one other dependency yields the same result by itself;
    // otherwise the remaining ones imply it together.
    if (step.same_as) {
        return rule + ": " + before + from + " is dropped, as dependency " + std::to_string(*step.same_as + 1) +
               " gives it too";
    }
    return rule + ": " + before + from + " is dropped, as the others imply it";
}

std::string cover_step_counts(const std::vector<CoverStep>& steps) {
    // One place for each CoverRule, indexed by its value. Rules that were not used are left out of
    // the sentence, which lists the rest in the order split, trivial, repeated, extraneous,
    // redundant.
    std::size_t count[5] = {0, 0, 0, 0, 0};
    for (const CoverStep& step : steps) ++count[static_cast<std::size_t>(step.rule)];
    std::vector<std::string> parts;
    for (const CoverRule rule :
         {CoverRule::split, CoverRule::trivial, CoverRule::repeated, CoverRule::extraneous, CoverRule::redundant}) {
        const std::size_t n = count[static_cast<std::size_t>(rule)];
        if (n != 0) parts.push_back(number(n) + " " + std::string(cover_rule_name(rule)));
    }
    return plural(steps.size(), "step", "steps") + ": " + joined(parts) + ".";
}

std::string cover_cut_short(CutShort cut) {
    return cut_short_as(cut) +
           ": the dependencies above are equivalent to those as written, but some may "
           "still be redundant or have extraneous names.";
}

std::string two_scheme_heading() {
    return "Two-scheme test (lossless exactly when the common names determine a scheme):";
}

std::string two_scheme_result(const Problem& problem, const Account& account, const TwoSchemeTest& test) {
    const std::string common =
        test.common.empty() ? std::string("none") : review_columns(problem, account, test.common);
    const std::string determined = test.determines ? "they determine " + row(*test.determines) + ": "
                                                   : std::string("they determine neither scheme: ");
    // determines serves as the verdict too: the test finds the pair lossless exactly when the
    // common names determine one of the two schemes, so a missing value means not lossless.
    return "common names: " + common + "; " + determined + std::string(verdict_word(test.determines.has_value())) + ".";
}

std::string synthesis_heading() {
    return "3NF synthesis (a scheme per left side of the cover, and a key as a scheme where none holds one; none "
           "inside another):";
}

std::string bcnf_heading() {
    return "BCNF decomposition (split on a dependency that violates BCNF, until none is left):";
}

std::string proposal_verdicts(const Problem& problem, const Account& account, const Proposal& proposal) {
    // Keeps "no verdict" apart from "not lossless": a test that was not finished must not read as
    // a failed one.
    const auto test = [](std::string_view name, std::optional<bool> lossless) {
        return std::string(name) + ": " + (lossless ? std::string(verdict_word(*lossless)) : "no verdict");
    };
    const std::string preserving =
        !proposal.preserving   ? "preservation not checked"
        : *proposal.preserving ? "every dependency preserved"
                               : "not preserved: " + not_preserved_list(problem, account, proposal.not_preserved);
    // The labels are written to open a line, so they are lowered here to run on within one
    // sentence.
    return uncapitalized(test(full_chase_label, proposal.full_chase_lossless)) + "; " +
           uncapitalized(test(marking_label, proposal.marking_lossless)) + "; " + preserving + ".";
}

// The caller picks how many schemes to write out; those beyond it are counted.
std::string proposal_schemes(const Problem& problem, const Account& account, const std::vector<Columns>& schemes,
                             std::size_t shown) {
    std::string out;
    for (std::size_t k = 0; k < std::min(shown, schemes.size()); ++k) {
        out += (k == 0 ? "" : "; ") + review_columns(problem, account, schemes[k]);
    }
    if (schemes.size() > shown) out += " and " + number(schemes.size() - shown) + " more";
    return out;
}

std::string splits_without_violation(std::size_t splits) {
    return plural(splits, "split", "splits") +
           " of wide schemes found no violation at once and took a scheme in BCNF off without loss, as "
           "Tsou and Fischer's method does: every scheme is in BCNF, but fewer may do.";
}

std::string proposal_cut_short(CutShort cut, bool has_schemes) {
    return cut_short_as(cut) + (has_schemes ? ": these schemes are not final." : ".");
}

// ---- The design review worked: every violation, and how each proposal was found -------

std::string several_violations(const Problem& problem, std::optional<std::size_t> row, const SchemeReview& review) {
    // Opens a list of violations and takes the same form to name as violation_item does, so the
    // two agree about a scheme. The number is that of the violations listed in the review, which
    // may be fewer than there are.
    return (row ? row_label(problem, *row) : "the " + relation_label()) + " is not in " +
           std::string(next_form_up(review.normal_form.value_or(NormalForm::first))) + ", by " +
           plural(review.violations.size(), "dependency", "dependencies") + ":";
}

std::string violations_cut_short() { return "and maybe more: listing them ran out of its budget."; }

std::string not_preserved_list(const Problem& problem, const Account& account,
                               const std::vector<FunctionalDependency>& lost) {
    // A proposal of a wide relation can lose many; the JSON lists every one.
    constexpr std::size_t shown = 8;
    std::string out;
    for (std::size_t k = 0; k < std::min(shown, lost.size()); ++k) {
        out += (k == 0 ? "" : "; ") + review_dependency(problem, account, lost[k]);
    }
    if (lost.size() > shown) out += " and " + number(lost.size() - shown) + " more";
    return out;
}

std::string_view synthesis_step_kind(SynthesisStepKind kind) {
    // In the order of SynthesisStepKind.
    constexpr std::string_view kinds[] = {"group", "key added", "key held", "dropped"};
    // The enumerator's value is the index, so a new kind needs its text at the same position, or
    // this would read the wrong entry or run past the end. The answer check's section and verdict
    // names depend on the same order.
    return kinds[static_cast<std::size_t>(kind)];
}

std::string synthesis_step(const Problem& problem, const Account& account, const SynthesisStep& step) {
    const std::string kind(synthesis_step_kind(step.kind));
    const std::string scheme = review_columns(problem, account, step.scheme);
    switch (step.kind) {
        case SynthesisStepKind::group: {
            std::vector<std::string> grouped;
            for (const FunctionalDependency& d : step.dependencies) {
                grouped.push_back(review_dependency(problem, account, d));
            }
            // The verb agrees with the number of dependencies in the group: one "gives" a scheme,
            // several "give" it.
            return kind + ": " + joined(grouped) + " give" + (grouped.size() == 1 ? "s " : " ") + scheme;
        }
        case SynthesisStepKind::key_added:
            return kind + ": " + scheme + ", as no scheme holds a key of the relation";
        case SynthesisStepKind::key_held:
            // The scheme shown is the one found to hold the key, and the key is named so that the
            // reader can see why none was added.
            return kind + ": " + scheme + " holds the key " + review_columns(problem, account, step.key) +
                   ", so none is added";
        case SynthesisStepKind::dropped:
            break;
    }
    return kind + ": " + scheme + ", as it lies within " + review_columns(problem, account, step.within);
}

namespace {

// Columns as review_columns gives them, the first few of a wide set: a split of a wide
// scheme names it several times over. The JSON lists every name.
std::string few_columns(const Problem& problem, const Account& account, const Columns& columns) {
    constexpr std::size_t shown = 6;
    // Two more than the limit are still shown whole, as cutting a set of seven or eight would save
    // next to nothing. A set of nine shows six and "(and 3 more)".
    if (columns.size() <= shown + 2) return review_columns(problem, account, columns);
    // In the order review_columns shows them: the relation's, then the others.
    Columns inside;
    Columns outside;
    for (std::uint32_t c : columns) (c < problem.universe.size() ? inside : outside).push_back(c);
    std::sort(outside.begin(), outside.end());
    // The order has to be settled before the cut: otherwise the six names kept would depend on how
    // the set was built, and could differ from the start of the full list.
    Columns first = in_column_order(account, inside);
    first.insert(first.end(), outside.begin(), outside.end());
    first.resize(shown);
    return review_columns(problem, account, first) + " (and " + number(columns.size() - shown) + " more)";
}

}  // namespace

std::string trace_cut_short() {
    return "the steps stop here: the rest would list more names than the problem holds, many times over.";
}

std::string bcnf_split(const Problem& problem, const Account& account, const BcnfSplit& split) {
    const FunctionalDependency& d = split.dependency;
    const auto few = [&](const Columns& columns) { return few_columns(problem, account, columns); };
    // Two parts read "X and Y"; the many of a split without a violation, "X; Y; Z" (as
    // proposal_schemes lists schemes), the first few of them.
    constexpr std::size_t parts_shown = 4;
    std::string into = ": into ";
    for (std::size_t k = 0; k < std::min(parts_shown, split.parts.size()); ++k) {
        // With exactly two parts the text reads "X and Y"; the names within a part are joined by
        // commas, so longer lists use semicolons to keep the parts apart.
        into += (k == 0 ? "" : split.parts.size() == 2 ? " and " : "; ") + few(split.parts[k]);
    }
    if (split.parts.size() > parts_shown) into += " and " + number(split.parts.size() - parts_shown) + " more";
    const std::string out = "split " + few(split.scheme) + " on " + few(d.lhs) + "->" + few(d.rhs);
    // The plus sign is the usual notation for the closure of the left side within the scheme. That
    // the closure falls short of the scheme is what makes the dependency a violation.
    if (split.violation)
        return out + ", as " + few(d.lhs) + "+ there is " + few(split.closure) + ", not all of it" + into;
    // Without a violation the split rests on the two sides taken together, which form a scheme in
    // BCNF, so they are joined here to be named as one set.
    Columns whole = d.lhs;
    whole.insert(whole.end(), d.rhs.begin(), d.rhs.end());
    std::sort(whole.begin(), whole.end());
    return out + " without a violation, as " + few(d.lhs) + " determines it and " + few(whole) + " is in BCNF" + into;
}

// ---- The answer checked --------------------------------------------------------------

namespace {

// Takes strings rather than ids, because these names come from the answer and the problem has no
// id for them.
std::string written_names(const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const std::string& name : names) shown.push_back(display_name(name));
    return joined(shown);
}

std::string scheme_or_relation(const Problem& problem, const Account& account, const AnswerCheck& check,
                               const AnswerFinding& f) {
    // A finding is about the whole relation when it belongs to no item, or to an item that names
    // no scheme, such as a bare normal form. The item is an index into check.items.
    const bool relation = !f.item || check.items[*f.item].names.empty();
    return relation ? "the " + relation_label() : review_columns(problem, account, f.columns);
}

std::string normal_form_fact(const Problem& problem, const Account& account, const AnswerFinding& f) {
    const std::string form(normal_form_name(*f.actual));
    // With no violation the scheme is in the highest form, so the reason given is the definition
    // of BCNF. Otherwise the text names the form above and the dependency that blocks it. f.actual
    // must hold a value.
    if (!f.violation) return "in " + form + ": the left side of every dependency that holds within it is a superkey";
    return "in " + form + ", not " + std::string(next_form_up(*f.actual)) + ": " +
           review_dependency(problem, account, f.violation->dependency) + ", where " +
           std::string(violation_message(f.violation->reason));
}

// Both verdicts, what is lost, and each scheme's normal form.
std::string decomposition_fact(const Problem& problem, const Account& account, const AnswerFinding& f) {
    // A lossy result of the full chase settles the matter, so the marking test is looked at only
    // after a lossless one, where it can add that the stricter test agrees or not. f.full must
    // hold a value here.
    std::string out = !*f.full            ? "lossy: the full chase leaves no row all distinguished"
                      : f.marking == true ? "lossless by the full chase and by the marking test"
                                          : "lossless by the full chase, though the stricter marking test finds no "
                                            "full row";
    // An unset list means preservation was not checked, an empty one that nothing is lost. The
    // entries are indices into the problem's own dependencies.
    if (!f.lost) {
        out += "; preservation not checked";
    } else if (f.lost->empty()) {
        out += "; every dependency preserved";
    } else {
        std::vector<std::string> lost;
        for (std::size_t k : *f.lost) lost.push_back(dependency(problem, k));
        out += "; it loses " + joined(lost);
    }
    out += "; normal forms: ";
    // forms and schemes run in parallel, one entry for each scheme of the answer; an undecided
    // form shows as a question mark.
    for (std::size_t k = 0; k < f.forms.size(); ++k) {
        out += (k == 0 ? "" : ", ") + review_columns(problem, account, f.schemes[k]) + " " +
               (f.forms[k].normal_form ? std::string(normal_form_name(*f.forms[k].normal_form)) : "?");
    }
    return out;
}

std::string names_fault(const Problem& problem, const Account& account, const AnswerFinding& f) {
    std::string out;
    // The schemes of an answer can leave names out, add strange ones, or both; in the last case
    // the two clauses are joined by ", and ". At least one of the two sets should hold something.
    if (!f.missing.empty()) {
        out += "no scheme lists " + review_columns(problem, account, f.missing) + ", which the problem's schemes do";
    }
    if (!f.extra.empty()) {
        out += std::string(out.empty() ? "" : ", and ") + "the schemes list " +
               review_columns(problem, account, f.extra) + ", which no scheme of the problem does";
    }
    return out;
}

}  // namespace

std::string answer_heading() { return "Answer checked (each claim right, wrong or not decided, and why):"; }

std::string answer_note(const AnswerNote& note) {
    // The line is quoted through display_name, so control bytes and invisible characters in an
    // answer are shown as escapes.
    const std::string line = "line " + number(note.line) + ": \"" + display_name(note.text) + "\" ";
    switch (note.kind) {
        case AnswerNote::Kind::unknown_heading:
            return line +
                   "is not a heading this check knows (keys, cover, normal form, normal form of NAMES, "
                   "decomposition): its lines are skipped.";
        case AnswerNote::Kind::no_section:
            return line + "stands under no heading: it is skipped.";
        case AnswerNote::Kind::no_arrow:
            return line + "is not a dependency (names, one \"->\", names): it is skipped.";
        case AnswerNote::Kind::normal_form:
            break;
    }
    return line + "is not a normal form this check knows (1NF, 2NF, 3NF, BCNF): it is skipped.";
}

// In the order of the enumerators.
std::string_view answer_section_name(AnswerSection section) {
    static constexpr std::string_view names[] = {"keys", "cover", "normal form", "decomposition"};
    return names[static_cast<std::size_t>(section)];
}

std::string_view answer_verdict_name(AnswerVerdict verdict) {
    static constexpr std::string_view names[] = {"right", "wrong", "not decided"};
    return names[static_cast<std::size_t>(verdict)];
}

std::string answer_claim(const Problem& problem, const Account& account, const AnswerCheck& check,
                         const AnswerFinding& f) {
    // A decomposition is judged as a whole, whatever the number of lines it takes, so its claim is
    // put together from all the items of that section, separated by semicolons.
    if (f.section == AnswerSection::decomposition) {
        std::string out;
        for (const AnswerItem& item : check.items) {
            if (item.section == AnswerSection::decomposition)
                out += (out.empty() ? "" : "; ") + display_name(item.text);
        }
        return out;
    }
    if (f.item) {
        const AnswerItem& item = check.items[*f.item];
        // A normal form claim also says which scheme it is about: the names R and S with the text
        // 3NF read "of R,S: 3NF", and without names the text stands alone, for the whole relation.
        // In other sections the line itself is the claim.
        if (item.section != AnswerSection::normal_form) return display_name(item.text);
        std::string of;
        for (const std::string& name : item.names) of += (of.empty() ? "of " : ",") + display_name(name);
        return (of.empty() ? "" : of + ": ") + display_name(item.text);
    }
    // From here on the finding belongs to no line of the answer: it is about something that ought
    // to be there, such as the full set of keys or a dependency the cover should imply.
    if (f.section == AnswerSection::keys) return "every candidate key listed";
    if (f.problem_dependency) {
        return "dependency " + number(*f.problem_dependency + 1) + ", " + dependency(problem, *f.problem_dependency);
    }
    (void)account;
    return "the problem's dependencies implied";
}

std::string answer_message(const Problem& problem, const Account& account, const AnswerCheck& check,
                           const AnswerFinding& f) {
    const auto cols = [&](const Columns& columns) { return review_columns(problem, account, columns); };
    // The reason decides which fields of the finding are read: several cases use f.name or
    // f.dependency without a test, so a finding must be filled to suit its reason.
    switch (f.reason) {
        case AnswerReason::unknown_names:
            return std::string(f.unknown.size() == 1 ? "the problem has no name " : "the problem has no names ") +
                   written_names(f.unknown) + ".";
        case AnswerReason::outside_relation:
            return "no scheme of the problem lists " + cols(f.missing) + ".";
        case AnswerReason::key:
            return "a candidate key: it determines every name, and none of its names can go.";
        case AnswerReason::not_superkey:
            return "not a superkey: its closure is " + cols(f.closure) + ", without " + cols(f.missing) + ".";
        case AnswerReason::not_minimal:
            // The braces make a set of the single column, so that it can be shown in the same way
            // as the others.
            return "a superkey, but not a candidate key: without " + cols({*f.name}) +
                   " the rest still determines every name.";
        case AnswerReason::keys_missed: {
            std::string keys;
            for (const Columns& key : f.keys) keys += (keys.empty() ? "" : "; ") + cols(key);
            return plural(f.keys.size(), "candidate key", "candidate keys") + " missing: " + keys + ".";
        }
        case AnswerReason::no_key_missed:
            return "no candidate key is missing.";
        case AnswerReason::not_implied:
            // The proof is in the closure: the dependency fails because the closure of its left
            // side lacks the names given last.
            return "does not follow from the problem's dependencies: the closure of " + cols(f.dependency->lhs) +
                   " is " + cols(f.closure) + ", without " + cols(f.missing) + ".";
        case AnswerReason::several_right:
            return "follows, but a minimal cover has one name on each right side.";
        case AnswerReason::extraneous:
            // A name is extraneous when the others on the left still reach the right side, so the
            // closure of those others is quoted as evidence.
            return cols({*f.name}) + " is extraneous on the left: under the cover the closure of the rest is " +
                   cols(f.closure) + ", which holds " + cols(f.dependency->rhs) + ".";
        case AnswerReason::redundant:
            return "redundant: the rest of the cover implies it, as the closure of " + cols(f.dependency->lhs) +
                   " under the rest is " + cols(f.closure) + ".";
        case AnswerReason::in_cover:
            return "follows from the problem's dependencies, with no extraneous name, and the rest of the cover "
                   "does not imply it.";
        case AnswerReason::problem_not_implied:
            // The reverse of not_implied: here a dependency of the problem is tested against the
            // cover, and f.columns holds the set whose closure was taken.
            return "the cover does not imply it: the closure of " + cols(f.columns) + " under the cover is " +
                   cols(f.closure) + ", without " + cols(f.missing) + ".";
        case AnswerReason::equivalent:
            return "the cover implies every dependency of the problem.";
        case AnswerReason::normal_form:
            return scheme_or_relation(problem, account, check, f) + " is " + normal_form_fact(problem, account, f) +
                   ".";
        case AnswerReason::other_names:
            return names_fault(problem, account, f) + ".";
        case AnswerReason::decomposition:
            return decomposition_fact(problem, account, f) + ".";
        case AnswerReason::cut_short:
            break;
    }
    // Reached for a claim the budget left open; the wording goes with the verdict "not decided".
    return "the work budget ran out before a verdict.";
}

std::string answer_item(const Problem& problem, const Account& account, const AnswerCheck& check,
                        const AnswerFinding& f) {
    std::string out = std::string(answer_section_name(f.section)) + " " + answer_claim(problem, account, check, f);
    if (f.item) out += " (line " + number(check.items[*f.item].line) + ")";
    return out + ": " + std::string(answer_verdict_name(f.verdict)) + ", " + answer_message(problem, account, check, f);
}

std::string answer_counts(const AnswerCheck& check) {
    return number(check.count(AnswerVerdict::right)) + " right, " + number(check.count(AnswerVerdict::wrong)) +
           " wrong, " + number(check.count(AnswerVerdict::not_decided)) + " not decided.";
}

}  // namespace lossless::wording
