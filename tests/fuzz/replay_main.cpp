// Runs a fuzz target over every file of its corpus folders, outside libFuzzer, so each test run
// checks that no stored input crashes, hangs or leaks through a sanitizer.

#include "support/test_environment.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
int replay (const juce::StringArray& targets)
{
    int files = 0;

    for (const auto& path : targets)
    {
        const juce::File target (path);
        juce::Array<juce::File> inputs;

        if (target.isDirectory())
            inputs = target.findChildFiles (juce::File::findFiles, true);
        else if (target.existsAsFile())
            inputs.add (target);
        else
        {
            std::fprintf (stderr, "missing corpus: %s\n", path.toRawUTF8());
            return 1;
        }

        inputs.sort();

        for (const auto& file : inputs)
        {
            juce::MemoryBlock bytes;
            if (! file.loadFileAsData (bytes))
            {
                std::fprintf (stderr, "unreadable: %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
            ++files;
        }
    }

    if (files == 0)
    {
        std::fprintf (stderr, "the corpus is empty\n");
        return 1;
    }

    std::printf ("replayed %d inputs\n", files);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s corpus-folder-or-file...\n", argv[0]);
        return 2;
    }

    // Readers log and may write files: like the unit tests, the replays get a fresh home of
    // their own instead of the user's. Corpus paths are resolved first, from where the replay
    // was started.
    juce::StringArray targets;
    for (int i = 1; i < argc; ++i)
        targets.add (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]).getFullPathName());

    tlvn::test::isolate_home();
    const int result = replay (targets);
    tlvn::test::remove_isolated_home();
    return result;
}
