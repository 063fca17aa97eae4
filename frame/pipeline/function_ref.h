#ifndef LINEWRIGHT_FRAME_PIPELINE_FUNCTION_REF_H
#define LINEWRIGHT_FRAME_PIPELINE_FUNCTION_REF_H

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace linewright {

template <typename Signature> class FunctionRef;

/// A function object owned elsewhere, called with `Arguments` for a
/// `Result`: any lambda, function pointer or object that can be, whatever
/// its type.
/// It holds two pointers and costs one indirect call, as a function pointer
/// with a context of its own does, but its caller names no context and
/// casts nothing. The object must outlive every call; a FunctionRef made
/// from a temporary lasts only as long as the call it is passed to.
template <typename Result, typename... Arguments> class FunctionRef<Result(Arguments...)> {
  // A callable that a FunctionRef may refer to: not a FunctionRef, whose
  // copy is a copy, and not a function, whose address is no object.
  template <typename Callable>
  static constexpr bool refers_to = !std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef> &&
                                    !std::is_function_v<std::remove_reference_t<Callable>> &&
                                    std::is_invocable_r_v<Result, Callable&, Arguments...>;

public:
  // A callable is passed as it is, where a FunctionRef is asked for.
  template <typename Callable, typename = std::enable_if_t<refers_to<Callable>>>
  FunctionRef(Callable&& callable) noexcept
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_(&call<std::remove_reference_t<Callable>>) {}

  Result operator()(Arguments... arguments) const {
    return call_(object_, std::forward<Arguments>(arguments)...);
  }

private:
  // The object's type is known only to the function that calls it, made
  // for that type; `object_` is never touched elsewhere.
  template <typename Callable> static Result call(void* object, Arguments... arguments) {
    if constexpr (std::is_void_v<Result>)
      std::invoke(*static_cast<Callable*>(object), std::forward<Arguments>(arguments)...);
    else
      return std::invoke(*static_cast<Callable*>(object), std::forward<Arguments>(arguments)...);
  }

  void* object_;
  Result (*call_)(void* object, Arguments... arguments);
};

} // namespace linewright

#endif
