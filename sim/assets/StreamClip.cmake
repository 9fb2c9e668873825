# SPDX-License-Identifier: GPL-2.0-or-later
# Builds assets/clip.ts into brisklet_sim_core (see StreamClip.h).
set(_clip_source ${CMAKE_CURRENT_SOURCE_DIR}/assets/clip.ts)
set(_clip_generated ${CMAKE_CURRENT_BINARY_DIR}/StreamClipData.cpp)
add_custom_command(
  OUTPUT ${_clip_generated}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_clip_source} -DOUTPUT=${_clip_generated}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/assets/EmbedClip.cmake
  DEPENDS ${_clip_source} ${CMAKE_CURRENT_SOURCE_DIR}/assets/EmbedClip.cmake
  COMMENT "Embedding the stream clip"
  VERBATIM)
target_sources(brisklet_sim_core PRIVATE ${_clip_generated})
