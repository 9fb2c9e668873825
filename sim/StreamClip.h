// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace brisklet::sim {

// assets/clip.ts, built into the simulator so that it streams from wherever it runs.
std::span<const std::uint8_t> streamClip();

} // namespace brisklet::sim
