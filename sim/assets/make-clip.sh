#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes clip.ts, the picture and sound behind every channel of the simulator's
# streaming port: a test pattern with a running counter and two tones (440 Hz and
# 660 Hz), MPEG-2 video and two MPEG audio tracks. The server remaps its PIDs and
# rewrites PAT and PMT per channel, so only the elementary streams matter here.
#
# 3.6 s is a whole number of video frames (90 at 25 fps) and of audio frames
# (150 of 1152 samples at 48 kHz), so the clip loops without a gap or an overlap.
# Closed GOPs let the decoder start cleanly at every loop.
# Needs ffmpeg only when the clip is remade; the simulator embeds the result.
set -eu
cd "$(dirname "$0")"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc=size=320x240:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -f lavfi -i "sine=frequency=660:sample_rate=48000" \
  -t 3.6 -map 0:v -map 1:a -map 2:a \
  -c:v mpeg2video -b:v 300k -maxrate 400k -bufsize 400k -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 \
  -c:a mp2 -b:a 64k -ac 1 \
  -metadata:s:a:0 language=deu -metadata:s:a:1 language=eng \
  -f mpegts clip.ts
