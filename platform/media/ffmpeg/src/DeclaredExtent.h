#pragma once

#include <cstdint>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform {

// Whether a media file holds fewer bytes than its own structure declares: a file cut short.
// libavformat takes such a file as it comes, reading what is there and leaving out a tag
// box, a tag block or a whole tag at the end without a word. The sizes looked at are those
// that say where the file's data ends: the top-level units of the containers built of sized
// units (ISO BMFF boxes, RIFF and IFF chunks, EBML elements, WavPack blocks, Ogg pages), the
// frames of an MPEG audio or ADTS AAC stream, else the end of the last sample that
// libavformat's index of the file places; then, in the formats whose tags libavformat looks
// for at the end of the file, whatever tag follows there (an APEv2 tag with its header, an
// ID3v1 tag) must be whole.
// A size that its writer could not know (0, all ones, a placeholder near 2 GiB that a
// recorder writing to a pipe leaves) declares nothing; a form that counts its own header too
// is whole when its chunks end with the file; an MPEG stream's byte count says where the
// frames end only where they do end there, and is otherwise a hint that the frames overrule.
// A file whose structure declares nothing of its end (FLAC's frames, for one) passes. The walk
// starts after the ID3v2 tags a file may start with, as libavformat reads them before any
// format's data; a tag that reaches past the end of the file, or tags with nothing after them,
// are a cut.
// `format` is what libavformat recognised the file as, if it could (else the structure is told
// by the mark its first unit starts with); `opened`, when libavformat could open the file, what
// it read of it. `read` reads exactly `length` bytes at `offset` and says whether it could; a
// unit it cannot read ends the walk without a verdict.
using ReadAt = std::function<bool(std::int64_t offset, std::uint8_t* into, std::size_t length)>;
bool declaresMoreThanItHolds(const AVInputFormat* format, const AVFormatContext* opened,
                             std::int64_t size, const ReadAt& read);

// Where the ID3v2 tags that a file starts with end, as libavformat's reader skips them before
// any format's data (a footer only where an ID3v2.4 tag flags one): 0 when there are none, past
// the end of the file when one reaches past it.
std::uint64_t afterId3v2Tags(const ReadAt& read, std::uint64_t size);

// What the bytes of a file hold that libavformat could not tell with confidence (its probe's
// score at AVPROBE_SCORE_RETRY or below, or no format at all), when they start (after any ID3v2
// tags) with the header of an MPEG audio frame (MP3, MP2) or an ADTS AAC one: too few frames
// for its probers to be sure, a stream cut after its first frame whose bytes look more like
// another format's, or bytes of no format in which one looked like a frame. `whole` when frames
// of one stream follow one another from the start of the data to the whole tags that end the
// file or its end, or at least two of them to bytes appended after them; `cut` when, after at
// least one whole frame, the end of the file cuts through a frame, a frame's header or a tag at
// the end, or when it cuts through the first frame or its header right after ID3v2 tags, which
// say where the stream starts; else `none`. `format` is libavformat's name for the stream's
// format ("mp3", "aac") unless it is `none` or the cut falls in the first header.
enum class ElementaryFrames { none, whole, cut };
struct ElementaryStream {
    ElementaryFrames frames = ElementaryFrames::none;
    const char* format = nullptr;
};
ElementaryStream elementaryStream(std::int64_t size, const ReadAt& read);

}  // namespace platform
