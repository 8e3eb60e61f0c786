/*
 * Parses a date-time text into a UTC instant by moving a Cursor over it once, from left to right.
 * The date, the time, the optional fraction and the offset are consumed in that order, and the
 * text must end right after the offset. Ranges are checked after reading, and the offset is
 * subtracted last to get from local time to UTC.
 */
#include "insight/rfc3339.h"

#include <cctype>
#include <cstdint>

namespace quorvane::insight {
namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Takes exactly count digits or leaves the position where it was. On failure value may hold a
    // partial number and must not be used.
    bool digits(int count, int& value) {
        // The position never passes the end, so this subtraction can't wrap.
        if (text_.size() - pos_ < static_cast<std::size_t>(count)) return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            char c = text_[pos_ + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        pos_ += count;
        return true;
    }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
        return false;
    }
    // Only the text is lowered, so the argument must already be lower case.
    bool take_any_case(char lower) {
        if (pos_ < text_.size() && std::tolower(static_cast<unsigned char>(text_[pos_])) == lower) return ++pos_, true;
        return false;
    }
    bool take_word_any_case(std::string_view lower_word) {
        std::size_t start = pos_;
        for (char c : lower_word) {
            // Going back to the start lets the caller try another spelling from the same place.
            if (!take_any_case(c)) return pos_ = start, false;
        }
        return true;
    }
    bool at_digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    bool at_end() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Nanoseconds of a fraction's digits; digits past the ninth are read and dropped.
bool fraction(Cursor& c, std::int64_t& nanos) {
    nanos = 0;
    // No point at all is fine and means zero, but a point must be followed by a digit.
    if (!c.take('.')) return true;
    if (!c.at_digit()) return false;
    int count = 0;
    int digit = 0;
    while (c.at_digit() && c.digits(1, digit)) {
        // Nine digits fill the nanoseconds; count keeps rising past nine so that the padding below
        // is skipped. ".5" reads 5 with count 1, and eight more tens make it 500,000,000.
        if (count < 9) nanos = nanos * 10 + digit;
        ++count;
    }
    for (; count < 9; ++count) nanos *= 10;
    return true;
}

// The offset east of UTC in minutes.
bool offset(Cursor& c, int& minutes) {
    minutes = 0;
    if (c.take_any_case('z')) return true;
    // The second form allows one space before the word. A failed first try has consumed nothing,
    // so the sign tests below also start at the right place.
    if (c.take_word_any_case("utc") || c.take_word_any_case(" utc")) return true;
    int sign = 0;
    if (c.take('+')) sign = 1;
    else if (c.take('-')) sign = -1;
    else return false;
    int hours = 0, mins = 0;
    if (!c.digits(2, hours) || !c.take(':') || !c.digits(2, mins)) return false;
    if (hours > 23 || mins > 59) return false;
    // "+02:00" gives 120 and "-05:30" gives -330; the sign covers the minutes as well as the
    // hours.
    minutes = sign * (hours * 60 + mins);
    return true;
}

}  // namespace

std::optional<UtcInstant> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    Cursor c(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, off = 0;
    std::int64_t nanos = 0;
    if (!c.digits(4, y) || !c.take('-') || !c.digits(2, mo) || !c.take('-') || !c.digits(2, d)) return std::nullopt;
    if (!c.take('T') && !c.take('t') && !c.take(' ')) return std::nullopt;
    if (!c.digits(2, h) || !c.take(':') || !c.digits(2, mi) || !c.take(':') || !c.digits(2, s)) return std::nullopt;
    // The end test refuses trailing text, so "2025-01-31T12:00:00Zx" gives nothing.
    if (!fraction(c, nanos) || !offset(c, off) || !c.at_end()) return std::nullopt;
    year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // The calendar check refuses days a month doesn't have, such as 29 February 2025. A 60 in the
    // seconds passes, and the addition below carries it into the next minute.
    if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    auto local = sys_days(date) + hours(h) + minutes(mi) + seconds(s) + nanoseconds(nanos);
    // An offset east of UTC is ahead of it and so is taken away: 14:00 at +02:00 is 12:00 UTC.
    return UtcInstant(local - minutes(off));
}

}  // namespace quorvane::insight
