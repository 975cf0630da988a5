#pragma once

// Where the controller listens and the agent connects: fixed on both sides. Free of Qt, and
// shared by the agent, the reference controller kuvctl and the tests.

namespace controllerAddress {

inline constexpr char host[] = "127.0.0.1";
inline constexpr unsigned short port = 3008;

} // namespace controllerAddress
