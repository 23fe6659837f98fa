#pragma once
// The result of a step that can fail: std::expected, except that no caller can drop it
// unnoticed. The type is [[nodiscard]] and the build turns an ignored result into an error,
// so a forgotten check of a swap, a commit or a deletion does not compile.

#include <expected>
#include <type_traits>
#include <utility>

namespace tessaro {

template <class T, class E>
class Result;

template <class U>
inline constexpr bool is_result = false;
template <class T, class E>
inline constexpr bool is_result<Result<T, E>> = true;

template <class U>
inline constexpr bool is_unexpected = false;
template <class G>
inline constexpr bool is_unexpected<std::unexpected<G>> = true;

template <class T, class E>
class [[nodiscard]] Result : public std::expected<T, E> {
 public:
  using std::expected<T, E>::expected;
  // What the monadic operations of std::expected give back.
  Result(std::expected<T, E> other) : std::expected<T, E>(std::move(other)) {}

  // Compared as the std::expected they are: each form has an exact overload here, since the
  // standard's own would also take a Result for a value and find every comparison ambiguous.
  template <class T2, class E2>
  friend bool operator==(const Result& left, const Result<T2, E2>& right) {
    return left.base() == right.base();
  }
  template <class G>
  friend bool operator==(const Result& left, const std::unexpected<G>& right) {
    return left.base() == right;
  }
  template <class U>
  requires(!is_result<U> && !is_unexpected<U>) friend bool operator==(const Result& left, const U& value) {
    return left.base() == value;
  }

  const std::expected<T, E>& base() const { return *this; }
};

}  // namespace tessaro
