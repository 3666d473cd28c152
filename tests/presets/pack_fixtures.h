#pragma once

#include "core/the_vst.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tlvn::test
{

/** A pack file written by the framework's ZIP writer, as packs are made: every entry a name and
    its bytes, deflated at level 7. */
inline juce::File write_pack (const juce::File& file, const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 7, name,
                          juce::Time::getCurrentTime());

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
    return file;
}

/** The entry names of a pack (any ZIP file), sorted; none for a file that is no readable ZIP. */
inline juce::StringArray pack_entries (const juce::File& pack)
{
    juce::ZipFile zip (pack);
    juce::StringArray names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);
    names.sort (false);
    return names;
}

/** A ZIP archive written byte by byte, for entries no ZIP writer of the framework makes: names
    that climb out or are absolute, symbolic links, sizes that lie, damaged records. */
class RawZip
{
public:
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock data;
        bool deflate = false;
        /** The Unix file mode in the entry's external attributes; 0120777 marks a link. */
        uint32_t mode = 0100644;
        /** The unpacked size the records state, when it is to differ from the truth. */
        std::optional<uint32_t> stated_size;
    };

    RawZip& add (const juce::String& name, const juce::String& text, uint32_t mode = 0100644)
    {
        entries.push_back ({ name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), false, mode, {} });
        return *this;
    }

    RawZip& add (Entry entry)
    {
        entries.push_back (std::move (entry));
        return *this;
    }

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        juce::MemoryOutputStream directory;
        for (const auto& e : entries)
        {
            juce::MemoryBlock stored = e.data;
            if (e.deflate)
            {
                juce::MemoryOutputStream packed;
                {
                    juce::GZIPCompressorOutputStream z (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
                    z.write (e.data.getData(), e.data.getSize());
                }
                stored = packed.getMemoryBlock();
            }
            const auto crc = crc32 (e.data);
            const auto size = e.stated_size.value_or ((uint32_t) e.data.getSize());
            const auto name_bytes = (uint16_t) e.name.getNumBytesAsUTF8();
            const auto offset = (uint32_t) out.getPosition();

            out.writeInt ((int) 0x04034b50);
            out.writeShort (20);
            out.writeShort (0);
            out.writeShort (e.deflate ? 8 : 0);
            out.writeShort (0);
            out.writeShort (0x5821);
            out.writeInt ((int) crc);
            out.writeInt ((int) stored.getSize());
            out.writeInt ((int) size);
            out.writeShort ((short) name_bytes);
            out.writeShort (0);
            out.write (e.name.toRawUTF8(), name_bytes);
            out.write (stored.getData(), stored.getSize());

            directory.writeInt ((int) 0x02014b50);
            directory.writeShort (0x031e);
            directory.writeShort (20);
            directory.writeShort (0);
            directory.writeShort (e.deflate ? 8 : 0);
            directory.writeShort (0);
            directory.writeShort (0x5821);
            directory.writeInt ((int) crc);
            directory.writeInt ((int) stored.getSize());
            directory.writeInt ((int) size);
            directory.writeShort ((short) name_bytes);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeInt ((int) (e.mode << 16));
            directory.writeInt ((int) offset);
            directory.write (e.name.toRawUTF8(), name_bytes);
        }

        const auto directory_start = (uint32_t) out.getPosition();
        out << directory.getMemoryBlock();
        out.writeInt ((int) 0x06054b50);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) entries.size());
        out.writeShort ((short) entries.size());
        out.writeInt ((int) directory.getDataSize());
        out.writeInt ((int) directory_start);
        out.writeShort (0);
        return out.getMemoryBlock();
    }

    juce::File write (const juce::File& file) const
    {
        file.getParentDirectory().createDirectory();
        const auto data = bytes();
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    static uint32_t crc32 (const juce::MemoryBlock& data)
    {
        uint32_t crc = 0xffffffffu;
        for (size_t i = 0; i < data.getSize(); ++i)
        {
            crc ^= (uint8_t) data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    std::vector<Entry> entries;
};

/** Every file below `folder`, hidden ones and links included, as paths relative to it, sorted. */
inline juce::StringArray files_below (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        if (! entry.isDirectory() || entry.getFile().isSymbolicLink())
            paths.add (entry.getFile().getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}

} // namespace tlvn::test
