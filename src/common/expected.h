/*
 * Supplies expected and unexpected: the standard ones when the library defines __cpp_lib_expected,
 * otherwise a small replacement. The replacement expected keeps either a value or an error in one
 * union, with has_ telling which member is alive. Every constructor placement-news exactly one
 * member, and Destroy ends the one has_ names, so assignment tears down the old member before
 * building the new one. unexpected only carries an error, so that expected's constructors can tell
 * it apart from a value. The void form stores just an error and a flag.
 */
#pragma once
// zelmor::expected and zelmor::unexpected: the standard library's where it has them (every
// native build), else the small equivalent below (the WebAssembly build's older library has
// no <expected>). The equivalent keeps the part of the standard interface the core uses:
// construction from a value or an unexpected, has_value / operator bool, value(), error(),
// operator* and operator->, value_or, and the void form.
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>

namespace zelmor {
using std::expected;
using std::unexpected;
}  // namespace zelmor

#else
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace zelmor {

template <class E>
class unexpected {
public:
    // The constraint keeps an unexpected argument from being taken by this template, so copies of
    // unexpected use the copy constructor.
    template <class Err = E>
        requires(!std::is_same_v<std::remove_cvref_t<Err>, unexpected> && std::is_constructible_v<E, Err>)
    constexpr explicit unexpected(Err&& error) : error_(std::forward<Err>(error)) {}

    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};

// Lets unexpected(err) deduce unexpected<Error> without naming the type.
template <class E>
unexpected(E) -> unexpected<E>;

namespace expected_detail {
// value() on an expected that holds an error: the build has no exceptions to throw, so the
// call ends the program as the standard's unchecked use would be a fault anyway.
[[noreturn]] inline void NoValue() { std::abort(); }
}  // namespace expected_detail

template <class T, class E>
class expected {
public:
    using value_type = T;
    using error_type = E;

    constexpr expected()
        requires std::is_default_constructible_v<T>
        : has_(true) {
        new (&value_) T();
    }
    // The constraints keep this constructor from catching another expected, which must go to the
    // copy or move constructor, or the in_place_t tag, which selects the constructor below.
    template <class U = T>
        requires(!std::is_same_v<std::remove_cvref_t<U>, expected> && std::is_constructible_v<T, U> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>)
    constexpr expected(U&& value) : has_(true) {
        new (&value_) T(std::forward<U>(value));
    }
    // An unexpected<G> becomes an error of type E whenever E can be constructed from G.
    template <class G>
    constexpr expected(const unexpected<G>& error) : has_(false) {
        new (&error_) E(error.error());
    }
    template <class G>
    constexpr expected(unexpected<G>&& error) : has_(false) {
        new (&error_) E(std::move(error).error());
    }
    template <class... Args>
    constexpr explicit expected(std::in_place_t, Args&&... args) : has_(true) {
        new (&value_) T(std::forward<Args>(args)...);
    }
    expected(const expected& other) : has_(other.has_) {
        if (has_) new (&value_) T(other.value_);
        else new (&error_) E(other.error_);
    }
    expected(expected&& other) noexcept : has_(other.has_) {
        if (has_) new (&value_) T(std::move(other.value_));
        else new (&error_) E(std::move(other.error_));
    }
    expected& operator=(const expected& other) {
        // Self-assignment is skipped because Destroy would end the very member about to be copied.
        if (this != &other) {
            Destroy();
            has_ = other.has_;
            if (has_) new (&value_) T(other.value_);
            else new (&error_) E(other.error_);
        }
        return *this;
    }
    expected& operator=(expected&& other) noexcept {
        if (this != &other) {
            Destroy();
            has_ = other.has_;
            if (has_) new (&value_) T(std::move(other.value_));
            else new (&error_) E(std::move(other.error_));
        }
        return *this;
    }
    ~expected() { Destroy(); }

    constexpr bool has_value() const noexcept { return has_; }
    constexpr explicit operator bool() const noexcept { return has_; }

    // On an error, NoValue aborts. The value_ after the comma only gives the expression its type
    // and is never reached.
    constexpr T& value() & { return has_ ? value_ : (expected_detail::NoValue(), value_); }
    constexpr const T& value() const& { return has_ ? value_ : (expected_detail::NoValue(), value_); }
    constexpr T&& value() && { return std::move(has_ ? value_ : (expected_detail::NoValue(), value_)); }
    // No check here: the caller must already know a value is held.
    constexpr T& operator*() & noexcept { return value_; }
    constexpr const T& operator*() const& noexcept { return value_; }
    constexpr T&& operator*() && noexcept { return std::move(value_); }
    constexpr T* operator->() noexcept { return &value_; }
    constexpr const T* operator->() const noexcept { return &value_; }
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

    template <class U>
    constexpr T value_or(U&& fallback) const& {
        return has_ ? value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    constexpr T value_or(U&& fallback) && {
        return has_ ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    void Destroy() {
        if (has_) value_.~T();
        else error_.~E();
    }

    bool has_;
    // Members of an anonymous union are not constructed or destroyed automatically. That is why
    // the constructors use placement new and the destructor calls Destroy.
    union {
        T value_;
        E error_;
    };
};

template <class E>
class expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    // A default-constructed void expected is a success: has_ starts true and error_ is
    // default-constructed, so E must be default-constructible.
    constexpr expected() noexcept = default;
    template <class G>
    constexpr expected(const unexpected<G>& error) : error_(error.error()), has_(false) {}
    template <class G>
    constexpr expected(unexpected<G>&& error) : error_(std::move(error).error()), has_(false) {}

    constexpr bool has_value() const noexcept { return has_; }
    constexpr explicit operator bool() const noexcept { return has_; }
    constexpr void value() const {
        if (!has_) expected_detail::NoValue();
    }
    // Does nothing, because the void form has no value to give.
    constexpr void operator*() const noexcept {}
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_{};
    bool has_ = true;
};

}  // namespace zelmor

#endif
