/*
 * Reads a student's answer in one pass over its lines and collects items and notes in a
 * ParsedAnswer. A line with a colon sets the reader's state, its section and the names that
 * section is about; later lines become items of it until a blank line or another heading. A line
 * that cannot be used becomes a note with its number, so one bad line does not stop the rest. A
 * Reader serves one read, since the answer is moved out of it at the end.
 */
#include "explain/answer_reading.h"

#include <algorithm>
#include <optional>
#include <string>

#include "explain/explain.h"

namespace lossless {

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Only the bytes A to Z change, so the result has the length of text and the bytes of non-ASCII
// characters stay as they are. read_heading relies on equal lengths when it cuts the original by
// the size of a folded prefix.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

std::optional<NormalForm> normal_form(std::string_view text) {
    const std::string form = folded(text);
    if (form == "1nf") return NormalForm::first;
    if (form == "2nf") return NormalForm::second;
    if (form == "3nf") return NormalForm::third;
    if (form == "bcnf") return NormalForm::boyce_codd;
    return std::nullopt;
}

// The section a heading opens, and for "normal form of X" the names of X.
struct Heading {
    std::optional<AnswerSection> section;  // nothing: a heading this reader does not know
    std::vector<std::string> of;
};

// The names are cut from head and not from its folded copy, so they keep their case: "Normal Form
// of A,b" gives A and b. With no names after "of" the trimmed head lacks the prefix's last space
// and counts as unknown.
Heading read_heading(std::string_view head) {
    const std::string name = folded(head);
    if (name == "keys" || name == "candidate keys") return {AnswerSection::keys, {}};
    if (name == "cover" || name == "minimal cover") return {AnswerSection::cover, {}};
    if (name == "decomposition") return {AnswerSection::decomposition, {}};
    if (name == "normal form") return {AnswerSection::normal_form, {}};
    constexpr std::string_view of = "normal form of ";
    if (name.starts_with(of)) return {AnswerSection::normal_form, name_list(head.substr(of.size()))};
    return {};
}

class Reader {
public:
    ParsedAnswer read(std::string_view text) {
        std::size_t number = 0;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = trimmed(text.substr(0, end));
            // A last line without a newline must empty text here: npos + 1 wraps to 0, which would
            // remove nothing and loop forever.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ++number;
            if (line.empty()) {
                // A blank line also ends the skipping after an unknown heading. Lines dropped
                // while skipping get no notes of their own, as the heading already has one.
                state_ = State::none;
            } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
                heading(number, line, colon);
            } else if (state_ == State::section) {
                item(number, line);
            } else if (state_ == State::none) {
                note(AnswerNote::Kind::no_section, number, line);
            }
        }
        return std::move(answer_);
    }

private:
    enum class State { none, section, skipping };

    void heading(std::size_t number, std::string_view line, std::size_t colon) {
        Heading read = read_heading(trimmed(line.substr(0, colon)));
        if (!read.section) {
            note(AnswerNote::Kind::unknown_heading, number, line);
            state_ = State::skipping;
            return;
        }
        state_ = State::section;
        section_ = *read.section;
        // A section opened twice is listed once, and the items under both headings go to the same
        // list.
        if (std::find(answer_.sections.begin(), answer_.sections.end(), section_) == answer_.sections.end())
            answer_.sections.push_back(section_);
        of_ = std::move(read.of);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!value.empty()) item(number, value);
    }

    void item(std::size_t number, std::string_view text) {
        AnswerItem item{section_, number, std::string(text), {}, {}, NormalForm::first};
        switch (section_) {
            case AnswerSection::keys:
            case AnswerSection::decomposition:
                item.names = name_list(text);
                break;
            case AnswerSection::cover: {
                const std::size_t arrow = text.find("->");
                const bool one =
                    arrow != std::string_view::npos && text.find("->", arrow + 2) == std::string_view::npos;
                // Exactly one arrow with something on both sides is wanted: "A->B->C" and "A->"
                // both become notes.
                if (!one || trimmed(text.substr(0, arrow)).empty() || trimmed(text.substr(arrow + 2)).empty()) {
                    return note(AnswerNote::Kind::no_arrow, number, text);
                }
                item.names = name_list(text.substr(0, arrow));
                item.rhs = name_list(text.substr(arrow + 2));
                break;
            }
            case AnswerSection::normal_form: {
                const std::optional<NormalForm> form = normal_form(text);
                if (!form) return note(AnswerNote::Kind::normal_form, number, text);
                item.form = *form;
                // Copied and not moved, since more lines may follow under the same heading.
                item.names = of_;
                break;
            }
        }
        answer_.items.push_back(std::move(item));
    }

    void note(AnswerNote::Kind kind, std::size_t number, std::string_view text) {
        answer_.notes.push_back({kind, number, std::string(text)});
    }

    ParsedAnswer answer_;
    State state_ = State::none;
    AnswerSection section_ = AnswerSection::keys;
    std::vector<std::string> of_;
};

}  // namespace

ParsedAnswer parse_answer(std::string_view text) { return Reader().read(text); }

}  // namespace lossless
