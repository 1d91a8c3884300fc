#pragma once

// The clips the video playback tests play, made with the ffmpeg program from its lavfi sources
// once per test process.

#include <filesystem>
#include <string>

namespace tandrel {

// The clip named `name`, made on first use (the test fails when it cannot be made). Known names:
//  "counter25.mp4", "counter30.mp4": 4 s of 64×64 lossless H.264 at 25 and 30 frames a second whose
//      every picture is one flat grey with luma 16 + 2 × its index (frameIndexOfLuma reads it),
//      a key picture every 12; "counter25.ts": the same, 2 s in an MPEG transport stream;
//  "ten-seconds.mp4": 10 s of a 16×16 grey clip at 10 frames a second;
//  "timescale1000.mkv", "timescale24.mp4": 1 s clips whose video times count in those ticks;
//  "wide.mp4": 1 s of 32×16; "pq.mkv": 1 s of 10-bit video with the PQ (high dynamic range) transfer;
//  "not-video.txt": a text file; "truncated.mp4": the first half of a clip whose index is at its end.
std::filesystem::path videoFixture(const std::string& name);

int frameIndexOfLuma(unsigned luma);

} // namespace tandrel
