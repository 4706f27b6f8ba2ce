// SPDX-License-Identifier: GPL-2.0-or-later
// Operations on string values. A result is built in place when the argument owns its
// bytes (a temporary nobody else can see), otherwise in a fresh temporary; a temporary
// argument that was copied from is released at once so that loops of string operations
// do not pile up temporaries until the statement ends.

#include "runtime/values/string_ops.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/errors.h"

namespace {

constexpr std::uint8_t space = ' ';

void copy_bytes(std::uint8_t* destination, const std::uint8_t* source, std::int32_t length) {
    if (length > 0) {
        std::memcpy(destination, source, static_cast<std::size_t>(length));
    }
}

bool same_value(const string_value* a, const string_value* b) {
    if (a->length != b->length) {
        return false;
    }
    return a->length == 0 ||
           std::memcmp(a->data, b->data, static_cast<std::size_t>(a->length)) == 0;
}

void release_if_temporary(string_value* string) {
    if (string->temporary) {
        string_free(string);
    }
}

// A temporary holding length bytes of s from offset; s is released if it is a temporary.
// The new string is made first: making it may move s's bytes.
string_value* copy_part(string_value* s, std::int32_t offset, std::int32_t length) {
    string_value* result = string_new(static_cast<std::uint32_t>(length), true);
    copy_bytes(result->data, s->data + offset, length);
    release_if_temporary(s);
    return result;
}

}  // namespace

std::int32_t string_equal(string_value* a, string_value* b) {
    return same_value(a, b) ? -1 : 0;
}

std::int32_t string_not_equal(string_value* a, string_value* b) {
    return same_value(a, b) ? 0 : -1;
}

string_value* string_concat(string_value* a, string_value* b) {
    if (b->length == 0) {
        return a;
    }
    if (a->length == 0) {
        return b;
    }
    string_value* result = string_new(
        static_cast<std::uint32_t>(a->length) + static_cast<std::uint32_t>(b->length), true);
    copy_bytes(result->data, a->data, a->length);
    copy_bytes(result->data + a->length, b->data, b->length);
    release_if_temporary(a);
    // One temporary passed as both sides is released once: a second release would put its
    // record on the free list twice, and two later strings would share it.
    if (b != a) {
        release_if_temporary(b);
    }
    return result;
}

string_value* string_upper(string_value* s) {
    if (s->length == 0) {
        return s;
    }
    string_value* result = s;
    if (!string_owns_bytes(s)) {
        result = string_new(static_cast<std::uint32_t>(s->length), true);
        copy_bytes(result->data, s->data, s->length);
    }
    for (std::int32_t index = 0; index < result->length; ++index) {
        std::uint8_t& byte = result->data[index];
        if (byte >= 'a' && byte <= 'z') {
            byte = static_cast<std::uint8_t>(byte - 32);
        }
    }
    if (result != s) {
        release_if_temporary(s);
    }
    return result;
}

string_value* string_left(string_value* s, std::int32_t n) {
    n = std::max(std::min(n, s->length), 0);
    if (n == s->length) {
        return s;
    }
    if (string_owns_bytes(s)) {
        s->length = n;
        return s;
    }
    return copy_part(s, 0, n);
}

string_value* string_char(std::int32_t code) {
    if (code < 0 || code >= 256) {
        string_value* empty = string_new(0, true);
        raise_error(error_illegal_function_call);
        return empty;
    }
    string_value* result = string_new(1, true);
    result->data[0] = static_cast<std::uint8_t>(code);
    return result;
}

string_value* string_spaces(std::int32_t n) {
    n = std::max(n, 0);
    string_value* result = string_new(static_cast<std::uint32_t>(n), true);
    if (n > 0) {
        std::memset(result->data, space, static_cast<std::size_t>(n));
    }
    return result;
}

string_value* string_ltrim(string_value* s) {
    std::int32_t leading = 0;
    while (leading < s->length && s->data[leading] == space) {
        leading += 1;
    }
    if (leading == 0) {
        return s;
    }
    if (string_owns_bytes(s)) {
        s->data += leading;
        s->length -= leading;
        return s;
    }
    return copy_part(s, leading, s->length - leading);
}

string_value* string_rtrim(string_value* s) {
    std::int32_t kept = s->length;
    while (kept > 0 && s->data[kept - 1] == space) {
        kept -= 1;
    }
    if (kept == s->length) {
        return s;
    }
    if (string_owns_bytes(s)) {
        s->length = kept;
        return s;
    }
    return copy_part(s, 0, kept);
}

std::int32_t string_find(std::int32_t start, string_value* s, string_value* sub, bool start_given) {
    if (!start_given) {
        start = 1;
    }
    if (s->length == 0) {
        return 0;
    }
    if (start <= 0) {
        if (sub->length == 0) {
            return 0;
        }
        start = 1;
    }
    if (start > s->length) {
        return 0;
    }
    if (sub->length == 0) {
        return start;
    }
    if (std::int64_t{start} + sub->length - 1 > s->length) {
        return 0;
    }
    const auto sub_length = static_cast<std::size_t>(sub->length);
    std::int32_t position = start;
    for (;;) {
        const std::uint8_t* from = s->data + (position - 1);
        const auto* found = static_cast<const std::uint8_t*>(
            std::memchr(from, sub->data[0], static_cast<std::size_t>(s->length - (position - 1))));
        if (found == nullptr) {
            return 0;
        }
        position = static_cast<std::int32_t>(found - s->data) + 1;
        if (std::int64_t{position} + sub->length - 1 > s->length) {
            return 0;
        }
        if (std::memcmp(found, sub->data, sub_length) == 0) {
            return position;
        }
        position += 1;
    }
}
