#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tlvn
{

/** MP3 reading through the system's libmpg123, behind the framework's audio-format interface:
    the decoder the framework brings indexes past its own arrays on crafted frames, while this
    one is maintained and hardened for files from anywhere. Reading only; the whole stream is
    scanned once when a reader opens, so the length is exact. */
class Mp3AudioFormat : public juce::AudioFormat
{
public:
    Mp3AudioFormat();
    ~Mp3AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader for the stream, or null (the stream deleted when asked) when it holds no MPEG
        audio libmpg123 can decode. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool delete_stream_if_opening_fails) override;

    /** No writing: always null. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;

    using juce::AudioFormat::createWriterFor;
};

} // namespace tlvn
