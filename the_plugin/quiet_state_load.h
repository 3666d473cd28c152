#pragma once

namespace tlvn
{

class TheModel;

/** While one lives, a state its model sets cuts no sounding notes. A section preset merges a part
    of a sound into the one that plays, which goes on sounding; a whole new sound still starts
    with a panic. Guards nest. Message thread only. */
class QuietStateLoad
{
public:
    explicit QuietStateLoad (const TheModel& model);
    ~QuietStateLoad();

    QuietStateLoad (const QuietStateLoad&) = delete;
    QuietStateLoad& operator= (const QuietStateLoad&) = delete;

    /** A guard for the model lives now. */
    static bool is_active (const TheModel& model);

private:
    const TheModel& _model;
};

} // namespace tlvn
