#pragma once
// g++ 12 destroys twice a temporary aggregate written inside a co_await expression, and a lambda
// with captures is such an aggregate: a captured shared_ptr is released once too often. No callee
// can repair that, since the faulty copy lives in the caller's frame, so helpers that are awaited
// and take a callable accept only the forms it cannot harm.
#include <type_traits>

namespace quorvane::command {

// A named callable (an lvalue, which the helper copies) or one whose destruction is harmless to
// repeat because it captures only pointers, references and plain values.
template <class F>
concept SafeInCoAwait = std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>;

}  // namespace quorvane::command
