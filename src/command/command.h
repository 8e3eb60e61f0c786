#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "command/call.h"

namespace quorvane::command {

// What a row may say besides its name, arguments and handler.
struct RowOptions {
    // The page's type of the result (a TypeScript type), where the result has a fixed shape.
    std::string_view result = "Json";
    // For a task: the string argument whose value orders it. Tasks with the same value run one after
    // another in the order their requests came, as a session's keystrokes must; empty for a task
    // that may overlap any other.
    std::string_view in_order_of = {};
};

template <class A>
using Decoder = std::expected<A, std::string> (*)(std::string_view, const Payload&);

// One row of a command table: the name the page calls, the arguments it takes, and its handler.
// A row is written as {name, decode<Args>, handler, options}: the handler takes exactly the struct
// the row decodes, so it cannot read an argument the row does not declare.
class Command {
public:
    using InlineRun = Result (*)(const Command&, AppContext&, const Payload&, const std::string& window);
    using TaskRun = boost::asio::awaitable<Result> (*)(const Command&, AppContext&, const Payload&,
                                                       const std::string& window);

    template <class A>
    Command(std::string_view name, Decoder<A>, InlineBody<A> body, RowOptions options = {})
        : name(name), args(arg_specs<A>()), result(options.result), in_order_of(options.in_order_of), body_(reinterpret_cast<Erased>(body)), inline_(&run_inline<A>) {}

    template <class A>
    Command(std::string_view name, Decoder<A>, TaskBody<A> body, RowOptions options = {})
        : name(name), args(arg_specs<A>()), result(options.result), in_order_of(options.in_order_of), body_(reinterpret_cast<Erased>(body)), task_(&run_task<A>) {}

    // A body that is also given `bound`, the value the app hands this feature when it builds its
    // table: what the feature reaches is what it was given, never the whole application.
    template <class A, class D>
    Command(std::string_view name, Decoder<A>, BoundInlineBody<A, D> body, std::shared_ptr<D> bound, RowOptions options = {})
        : name(name), args(arg_specs<A>()), result(options.result), in_order_of(options.in_order_of), body_(reinterpret_cast<Erased>(body)), bound_(std::move(bound)), inline_(&run_bound_inline<A, D>) {}

    template <class A, class D>
    Command(std::string_view name, Decoder<A>, BoundTaskBody<A, D> body, std::shared_ptr<D> bound, RowOptions options = {})
        : name(name), args(arg_specs<A>()), result(options.result), in_order_of(options.in_order_of), body_(reinterpret_cast<Erased>(body)), bound_(std::move(bound)), task_(&run_bound_task<A, D>) {}

    template <class D>
    Command(std::string_view name, BoundInlineHandler<D> body, std::shared_ptr<D> bound, RowOptions options = {})
        : name(name), result(options.result), in_order_of(options.in_order_of), body_(reinterpret_cast<Erased>(body)), bound_(std::move(bound)), inline_(&run_bound_plain_inline<D>) {}

    template <class D>
    Command(std::string_view name, BoundTaskHandler<D> body, std::shared_ptr<D> bound, RowOptions options = {})
        : name(name), result(options.result), in_order_of(options.in_order_of), body_(reinterpret_cast<Erased>(body)), bound_(std::move(bound)), task_(&run_bound_plain_task<D>) {}

    Command(std::string_view name, InlineHandler body, RowOptions options = {})
        : name(name), result(options.result), in_order_of(options.in_order_of), body_(reinterpret_cast<Erased>(body)), inline_(&run_plain_inline) {}

    Command(std::string_view name, TaskHandler body, RowOptions options = {})
        : name(name), result(options.result), in_order_of(options.in_order_of), body_(reinterpret_cast<Erased>(body)), task_(&run_plain_task) {}

    std::string_view name;
    std::vector<ArgSpec> args;
    std::string_view result;
    std::string_view in_order_of;

    bool runs_inline() const { return inline_ != nullptr; }

    // Decodes the payload and runs the body; an inline command's and a task's, as the row says.
    Result run(AppContext& app, const Payload& payload, const std::string& window) const {
        return inline_(*this, app, payload, window);
    }
    boost::asio::awaitable<Result> start(AppContext& app, const Payload& payload, const std::string& window) const {
        return task_(*this, app, payload, window);
    }

private:
    // The body's own pointer type is known only to the thunk the constructor picked; it casts back.
    using Erased = void (*)();

    template <class A>
    static Result run_inline(const Command& self, AppContext& app, const Payload& payload, const std::string& window) {
        auto args = decode<A>(self.name, payload);
        if (!args) return std::unexpected(args.error());
        return reinterpret_cast<InlineBody<A>>(self.body_)(CallWith<A>{{app, window}, *args});
    }

    template <class A>
    static boost::asio::awaitable<Result> run_task(const Command& self, AppContext& app, const Payload& payload,
                                                   const std::string& window) {
        auto args = decode<A>(self.name, payload);
        if (!args) co_return std::unexpected(args.error());
        co_return co_await reinterpret_cast<TaskBody<A>>(self.body_)(CallWith<A>{{app, window}, *args});
    }

    template <class A, class D>
    static Result run_bound_inline(const Command& self, AppContext& app, const Payload& payload, const std::string& window) {
        auto args = decode<A>(self.name, payload);
        if (!args) return std::unexpected(args.error());
        auto& bound = *static_cast<D*>(self.bound_.get());
        return reinterpret_cast<BoundInlineBody<A, D>>(self.body_)(bound, CallWith<A>{{app, window}, *args});
    }

    template <class A, class D>
    static boost::asio::awaitable<Result> run_bound_task(const Command& self, AppContext& app, const Payload& payload,
                                                         const std::string& window) {
        auto args = decode<A>(self.name, payload);
        if (!args) co_return std::unexpected(args.error());
        auto& bound = *static_cast<D*>(self.bound_.get());
        co_return co_await reinterpret_cast<BoundTaskBody<A, D>>(self.body_)(bound, CallWith<A>{{app, window}, *args});
    }

    static Result run_plain_inline(const Command& self, AppContext& app, const Payload&, const std::string& window) {
        return reinterpret_cast<InlineHandler>(self.body_)(Call{app, window});
    }

    static boost::asio::awaitable<Result> run_plain_task(const Command& self, AppContext& app, const Payload&,
                                                         const std::string& window) {
        co_return co_await reinterpret_cast<TaskHandler>(self.body_)(Call{app, window});
    }

    template <class D>
    static Result run_bound_plain_inline(const Command& self, AppContext& app, const Payload&, const std::string& window) {
        return reinterpret_cast<BoundInlineHandler<D>>(self.body_)(*static_cast<D*>(self.bound_.get()), Call{app, window});
    }

    template <class D>
    static boost::asio::awaitable<Result> run_bound_plain_task(const Command& self, AppContext& app, const Payload&,
                                                               const std::string& window) {
        co_return co_await reinterpret_cast<BoundTaskHandler<D>>(self.body_)(*static_cast<D*>(self.bound_.get()),
                                                                             Call{app, window});
    }

    Erased body_;
    // The bound value of a row that has one, of the type its thunk casts back to.
    std::shared_ptr<void> bound_;
    InlineRun inline_ = nullptr;
    TaskRun task_ = nullptr;
};

}  // namespace quorvane::command
