#pragma once

#include <algorithm>
#include <utility>

namespace tlvn
{

/** One channel of float samples. An owning buffer allocated its samples itself (zeroed) and
    frees them when destroyed; a view points into samples someone else owns, such as one channel
    of a StereoBuffer, and frees nothing. Move-only, so two buffers never free the same array. */
struct Buffer
{
    float* data = nullptr; // first member: a Buffer can stand where a sample pointer is expected
    int length = 0;
    bool owns = false;

    Buffer() = default;

    /** n zeroed samples of its own. */
    explicit Buffer (int n)
        : data (n > 0 ? new float[(size_t) n]() : nullptr)
        , length (std::max (n, 0))
        , owns (n > 0)
    {
    }

    /** A view of n samples that someone else owns. */
    Buffer (float* samples, int n) noexcept
        : data (samples)
        , length (n)
    {
    }

    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;

    Buffer (Buffer&& other) noexcept
        : data (other.data)
        , length (other.length)
        , owns (other.owns)
    {
        other.data = nullptr;
        other.length = 0;
        other.owns = false;
    }

    Buffer& operator= (Buffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            data = other.data;
            length = other.length;
            owns = other.owns;
            other.data = nullptr;
            other.length = 0;
            other.owns = false;
        }
        return *this;
    }

    ~Buffer() { release(); }

    float& operator[] (int i) const noexcept { return data[i]; }

private:
    void release() noexcept
    {
        if (owns)
            delete[] data;
        data = nullptr;
        owns = false;
    }
};

/** Two channels of a common length: the unit of audio that effects, blocks, chains and voices
    process in place. `channels` holds the left and right sample arrays next to each other, so
    the buffer can be handed to code that takes an array of channel pointers. An owning buffer
    is allocated (and zeroed) off the audio thread and never grows; views of other buffers'
    channels at an offset cost nothing and can be made on the audio thread. */
struct StereoBuffer
{
    Buffer left_buffer;
    Buffer right_buffer;
    float* channels[2] { nullptr, nullptr };
    int length = 0;

    StereoBuffer() = default;

    /** n zeroed samples per channel, owned. */
    explicit StereoBuffer (int n)
        : left_buffer (n)
        , right_buffer (n)
        , channels { left_buffer.data, right_buffer.data }
        , length (left_buffer.length)
    {
    }

    /** A view of n samples per channel that someone else owns. */
    StereoBuffer (float* left, float* right, int n) noexcept
        : left_buffer (left, n)
        , right_buffer (right, n)
        , channels { left, right }
        , length (n)
    {
    }

    /** A view of `other` from sample `start` for n samples. */
    static StereoBuffer view_of (const StereoBuffer& other, int start, int n) noexcept
    {
        return StereoBuffer (other.channels[0] + start, other.channels[1] + start, n);
    }

    StereoBuffer (const StereoBuffer&) = delete;
    StereoBuffer& operator= (const StereoBuffer&) = delete;

    StereoBuffer (StereoBuffer&& other) noexcept
        : left_buffer (std::move (other.left_buffer))
        , right_buffer (std::move (other.right_buffer))
        , channels { other.channels[0], other.channels[1] }
        , length (other.length)
    {
        other.channels[0] = other.channels[1] = nullptr;
        other.length = 0;
    }

    StereoBuffer& operator= (StereoBuffer&& other) noexcept
    {
        if (this != &other)
        {
            left_buffer = std::move (other.left_buffer);
            right_buffer = std::move (other.right_buffer);
            channels[0] = other.channels[0];
            channels[1] = other.channels[1];
            length = other.length;
            other.channels[0] = other.channels[1] = nullptr;
            other.length = 0;
        }
        return *this;
    }

    float* left() const noexcept { return channels[0]; }
    float* right() const noexcept { return channels[1]; }

    /** Zeroes the first n samples of both channels (n is limited to the length). */
    void clear (int n) noexcept
    {
        n = std::min (n, length);
        if (n > 0)
        {
            std::fill (channels[0], channels[0] + n, 0.0f);
            std::fill (channels[1], channels[1] + n, 0.0f);
        }
    }
};

} // namespace tlvn
