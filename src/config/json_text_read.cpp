#include <iterator>
#include <memory>

#include "config/detail/number_text.h"
#include "config/detail/read_engine.h"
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

// A node of JSON text seen through the reader's adapter: members in document order.
class JsonTextValue {
public:
    static constexpr detail::Extra extra = detail::Extra::refused_trailing;

    explicit JsonTextValue(const Node& n) : n_(&n) {}

    Kind kind() const {
        switch (n_->kind) {
            case Node::Kind::null: return Kind::null;
            case Node::Kind::boolean: return Kind::boolean;
            case Node::Kind::integer:
            case Node::Kind::unsigned_integer: return Kind::integer;
            case Node::Kind::floating: return Kind::floating;
            case Node::Kind::string: return Kind::string;
            case Node::Kind::array: return Kind::array;
            case Node::Kind::object: return Kind::table;
        }
        return Kind::null;
    }
    bool boolean() const { return n_->boolean; }
    __int128 integer() const {
        return n_->kind == Node::Kind::unsigned_integer ? static_cast<__int128>(n_->unsigned_integer)
                                                        : static_cast<__int128>(n_->integer);
    }
    double floating() const { return n_->floating; }
    std::string_view string() const { return n_->string; }
    std::size_t size() const { return n_->elements.size(); }
    JsonTextValue element(std::size_t i) const { return JsonTextValue(n_->elements[i]); }

    std::vector<std::pair<std::string_view, JsonTextValue>> members() const {
        std::vector<std::pair<std::string_view, JsonTextValue>> out;
        for (const auto& [k, v] : n_->members) out.emplace_back(k, JsonTextValue(v));
        return out;
    }

    std::string found() const {
        switch (n_->kind) {
            case Node::Kind::null: return "null";
            case Node::Kind::boolean: return std::string("boolean `") + (n_->boolean ? "true" : "false") + "`";
            case Node::Kind::integer: return "integer `" + std::to_string(n_->integer) + "`";
            case Node::Kind::unsigned_integer: return "integer `" + std::to_string(n_->unsigned_integer) + "`";
            case Node::Kind::floating:
                return "floating point `" + detail::float_text(n_->floating, detail::FloatStyle::json) + "`";
            case Node::Kind::string: return detail::string_found(n_->string);
            case Node::Kind::array: return "sequence";
            case Node::Kind::object: return "map";
        }
        return "value";
    }

    std::optional<detail::Region> where() const {
        return detail::Region{n_->line, n_->column, n_->line, n_->column};
    }

    // A schedule object in JSON text: the last of a repeated member wins.
    Json to_json() const {
        switch (n_->kind) {
            case Node::Kind::null: return nullptr;
            case Node::Kind::boolean: return n_->boolean;
            case Node::Kind::integer: return n_->integer;
            case Node::Kind::unsigned_integer: return n_->unsigned_integer;
            case Node::Kind::floating: return n_->floating;
            case Node::Kind::string: return n_->string;
            case Node::Kind::array: {
                Json out = Json::array();
                for (const auto& e : n_->elements) out.push_back(JsonTextValue(e).to_json());
                return out;
            }
            case Node::Kind::object: {
                Json out = Json::object();
                for (const auto& [k, v] : n_->members) out[k] = JsonTextValue(v).to_json();
                return sorted_json(out);
            }
        }
        return nullptr;
    }

    std::string trailing_text(std::size_t) const { return "trailing characters"; }

private:
    const Node* n_;
};

template <class T>
std::expected<T, std::string> read_as(const Node& node) {
    T out{};
    if (auto s = detail::read_value(JsonTextValue(node), out); !s) {
        const auto& e = s.error();
        std::string text = e.message;
        if (e.where) text += " at line " + std::to_string(e.where->line) + " column " + std::to_string(e.where->column);
        return std::unexpected(text);
    }
    return out;
}

}  // namespace

std::expected<JsonTextNode, std::string> parse_json_text(std::string_view text) {
    Cursor cursor;
    TreeBuilder builder(cursor);
    CountingIterator first(text.data(), &cursor), last(text.data() + text.size(), nullptr);
    Json::sax_parse(first, last, &builder);
    return std::move(builder).result();
}

std::expected<std::vector<Server>, std::string> read_server_list_json(const JsonTextNode& node) {
    return read_as<std::vector<Server>>(node);
}
std::expected<std::vector<Snippet>, std::string> read_snippet_list_json(const JsonTextNode& node) {
    return read_as<std::vector<Snippet>>(node);
}
std::expected<std::vector<Folder>, std::string> read_folder_list_json(const JsonTextNode& node) {
    return read_as<std::vector<Folder>>(node);
}
std::expected<std::vector<std::string>, std::string> read_string_list_json(const JsonTextNode& node) {
    return read_as<std::vector<std::string>>(node);
}

}  // namespace quorvane::config
