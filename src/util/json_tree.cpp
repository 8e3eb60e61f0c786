#include "util/json_tree.h"

#include <iterator>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

namespace quorvane::util {
namespace {

using nlohmann::json;
using Node = JsonNode;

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
    TreeBuilder(const Cursor& cursor, std::size_t max_nesting) : cursor_(cursor), max_nesting_(max_nesting) {}

    bool null() { return add(Node{}); }
    bool boolean(bool b) {
        Node n;
        n.kind = Node::Kind::boolean;
        n.boolean = b;
        return add(std::move(n));
    }
    bool number_integer(json::number_integer_t i) {
        Node n;
        n.kind = Node::Kind::integer;
        n.integer = i;
        return add(std::move(n));
    }
    bool number_unsigned(json::number_unsigned_t u) {
        Node n;
        n.kind = Node::Kind::unsigned_integer;
        n.unsigned_integer = u;
        return add(std::move(n));
    }
    bool number_float(json::number_float_t d, const json::string_t& written) {
        Node n;
        n.kind = Node::Kind::floating;
        n.floating = d;
        n.string = written;
        return add(std::move(n));
    }
    bool string(json::string_t& s) {
        Node n;
        n.kind = Node::Kind::string;
        n.string = std::move(s);
        return add(std::move(n));
    }
    bool binary(json::binary_t&) { return fail(JsonTreeError::Kind::syntax, "binary values are not JSON", 0); }
    bool start_object(std::size_t) { return open(Node::Kind::object); }
    bool key(json::string_t& k) {
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Node::Kind::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: …" without its tag.
        if (auto tag_end = what.find("] "); what.starts_with("[json.exception.") && tag_end != std::string::npos) {
            what.erase(0, tag_end + 2);
        }
        return fail(root_ ? JsonTreeError::Kind::trailing : JsonTreeError::Kind::syntax, std::move(what), position);
    }

    std::expected<Node, JsonTreeError> result() && {
        if (error_) return std::unexpected(std::move(*error_));
        if (!root_) return std::unexpected(JsonTreeError{JsonTreeError::Kind::syntax, "EOF while parsing a value", 0,
                                                         cursor_.line, cursor_.column});
        return std::move(*root_);
    }

private:
    bool fail(JsonTreeError::Kind kind, std::string message, std::size_t byte) {
        if (!error_) error_ = JsonTreeError{kind, std::move(message), byte, cursor_.line, cursor_.column};
        return false;
    }
    bool add(Node n) {
        n.line = cursor_.line;
        n.column = cursor_.column;
        if (stack_.empty()) {
            root_ = std::make_unique<Node>(std::move(n));
        } else if (stack_.back().kind == Node::Kind::object) {
            stack_.back().members.push_back(JsonMember{std::move(keys_.back()), std::move(n)});
            keys_.pop_back();
        } else {
            stack_.back().elements.push_back(std::move(n));
        }
        return true;
    }
    bool open(Node::Kind kind) {
        if (stack_.size() >= max_nesting_) return fail(JsonTreeError::Kind::too_deep, "nesting too deep", 0);
        Node n;
        n.kind = kind;
        stack_.push_back(std::move(n));
        return true;
    }
    bool close() {
        Node n = std::move(stack_.back());
        stack_.pop_back();
        return add(std::move(n));
    }

    const Cursor& cursor_;
    std::size_t max_nesting_;
    std::vector<Node> stack_;
    std::vector<std::string> keys_;
    std::unique_ptr<Node> root_;
    std::optional<JsonTreeError> error_;
};

}  // namespace

std::expected<JsonNode, JsonTreeError> parse_json_tree(std::string_view text, std::size_t max_nesting) {
    Cursor cursor;
    TreeBuilder builder(cursor, max_nesting);
    CountingIterator first(text.data(), &cursor), last(text.data() + text.size(), nullptr);
    try {
        json::sax_parse(first, last, &builder);
    } catch (const std::exception& e) {
        return std::unexpected(JsonTreeError{JsonTreeError::Kind::syntax, e.what(), 0, cursor.line, cursor.column});
    }
    return std::move(builder).result();
}

}  // namespace quorvane::util
