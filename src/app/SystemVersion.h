#pragma once

// The start-up's system version tests. The Windows major version this program runs on: none, so
// neither test holds and start-up takes the path of the systems before version 6.
inline constexpr int kWindowsMajorVersion = 0;
inline int IsWindowsMajor5() {
    return kWindowsMajorVersion == 5 ? 1 : 0;
}
inline int IsWindowsMajor6() {
    return kWindowsMajorVersion == 6 ? 1 : 0;
}
