# SPDX-License-Identifier: GPL-2.0-or-later
# The hardening Debian builds its packages with (dpkg-buildflags, hardening=+all), for every build
# of ours: the package is made from the build the tests ran, so what was tested is what ships.
# Left out of the fuzzing build, whose sanitizers do these checks themselves and dislike
# _FORTIFY_SOURCE's replacements of the string functions.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT BRISKLET_FUZZ)
  target_compile_options(brisklet_options INTERFACE -fstack-protector-strong -Wformat -Werror=format-security)
  # The checked string and memory functions need the optimiser's knowledge of object sizes.
  target_compile_definitions(brisklet_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(brisklet_options INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
