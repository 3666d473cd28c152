// Runs a fuzz target over every file of its corpus folders, outside libFuzzer, so each test run
// checks that no stored input crashes, hangs or leaks through a sanitizer.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s corpus-folder-or-file...\n", argv[0]);
        return 2;
    }

    int files = 0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        juce::Array<juce::File> inputs;

        if (target.isDirectory())
            inputs = target.findChildFiles (juce::File::findFiles, true);
        else if (target.existsAsFile())
            inputs.add (target);
        else
        {
            std::fprintf (stderr, "missing corpus: %s\n", argv[i]);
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
