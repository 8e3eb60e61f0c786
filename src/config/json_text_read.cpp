#include <iterator>
#include <memory>

#include "config/detail/json_text_value.h"
#include "config/json_read.h"
#include "config/json_text.h"

namespace quorvane::config {
namespace {

using detail::Kind;
using Node = JsonTextNode;

constexpr std::size_t max_depth = 128;

// Where the parser stands in the text, so every value can be given its line and column.
struct Cursor {
    int line = 1;
    int column = 0;  // characters of the current line consumed so far
};

// A character iterator that moves the cursor as the parser reads.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, Cursor* cursor) : p_(p), cursor_(cursor) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        if (cursor_) {
            if (*p_ == '\n') {
                ++cursor_->line;
                cursor_->column = 0;
            } else if ((static_cast<unsigned char>(*p_) & 0xC0) != 0x80) {
                ++cursor_->column;
            }
        }
        ++p_;
        return *this;
    }
    CountingIterator operator++(int) {
        auto old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

private:
    const char* p_;
    Cursor* cursor_;
};

// Builds the tree from the parser's events; nlohmann's own tree would drop repeated keys.
class TreeBuilder {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = Json::binary_t;

    explicit TreeBuilder(const Cursor& cursor) : cursor_(cursor) {}

    bool null() { return value(Node{}); }
    bool boolean(bool b) {
        Node n;
        n.kind = Node::Kind::boolean;
        n.boolean = b;
        return value(std::move(n));
    }
    bool number_integer(std::int64_t i) {
        Node n;
        n.kind = Node::Kind::integer;
        n.integer = i;
        return value(std::move(n));
    }
    bool number_unsigned(std::uint64_t u) {
        Node n;
        n.kind = Node::Kind::unsigned_integer;
        n.unsigned_integer = u;
        return value(std::move(n));
    }
    bool number_float(double d, const std::string&) {
        Node n;
        n.kind = Node::Kind::floating;
        n.floating = d;
        return value(std::move(n));
    }
    bool string(std::string& s) {
        Node n;
        n.kind = Node::Kind::string;
        n.string = std::move(s);
        return value(std::move(n));
    }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Node::Kind::object); }
    bool key(std::string& k) {
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Node::Kind::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: …" without its tag.
        if (auto tag_end = what.find("] "); what.rfind("[json.exception.", 0) == 0 && tag_end != std::string::npos) {
            what.erase(0, tag_end + 2);
        }
        error_ = what;
        return false;
    }

    std::expected<Node, std::string> result() && {
        if (!error_.empty()) return std::unexpected(error_);
        if (!root_) return std::unexpected(std::string("EOF while parsing a value"));
        return std::move(*root_);
    }

private:
    void place(Node n) {
        n.line = cursor_.line;
        n.column = cursor_.column;
        if (stack_.empty()) {
            root_ = std::make_unique<Node>(std::move(n));
        } else if (stack_.back().kind == Node::Kind::object) {
            stack_.back().members.emplace_back(std::move(keys_.back()), std::move(n));
            keys_.pop_back();
        } else {
            stack_.back().elements.push_back(std::move(n));
        }
    }
    bool value(Node n) {
        place(std::move(n));
        return true;
    }
    bool open(Node::Kind kind) {
        if (stack_.size() >= max_depth) {
            error_ = "recursion limit exceeded at line " + std::to_string(cursor_.line) + " column " +
                     std::to_string(cursor_.column);
            return false;
        }
        Node n;
        n.kind = kind;
        stack_.push_back(std::move(n));
        return true;
    }
    bool close() {
        Node n = std::move(stack_.back());
        stack_.pop_back();
        place(std::move(n));
        return true;
    }

    const Cursor& cursor_;
    std::vector<Node> stack_;
    std::vector<std::string> keys_;
    std::unique_ptr<Node> root_;
    std::string error_;
};

}  // namespace

std::expected<JsonTextNode, std::string> parse_json_text(std::string_view text) {
    Cursor cursor;
    TreeBuilder builder(cursor);
    CountingIterator first(text.data(), &cursor), last(text.data() + text.size(), nullptr);
    Json::sax_parse(first, last, &builder);
    return std::move(builder).result();
}

std::expected<std::vector<Server>, std::string> read_server_list_json(const JsonTextNode& node) {
    return detail::read_json_text_as<std::vector<Server>>(node);
}
std::expected<std::vector<Snippet>, std::string> read_snippet_list_json(const JsonTextNode& node) {
    return detail::read_json_text_as<std::vector<Snippet>>(node);
}
std::expected<std::vector<Folder>, std::string> read_folder_list_json(const JsonTextNode& node) {
    return detail::read_json_text_as<std::vector<Folder>>(node);
}
std::expected<std::vector<std::string>, std::string> read_string_list_json(const JsonTextNode& node) {
    return detail::read_json_text_as<std::vector<std::string>>(node);
}

}  // namespace quorvane::config
