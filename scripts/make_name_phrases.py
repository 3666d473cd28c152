#!/usr/bin/env python3
"""Writes the phrases the save dialog's name suggestions learn from: a few thousand short,
title-like phrases in mixed case, one a line, built from our own word lists by a fixed set of
patterns and a fixed seed, so the same list comes out on every run.

    scripts/make_name_phrases.py the_plugin/resources/name_phrases.txt

The phrases are made up: word pairs of textures, places, weather, materials and motion, with a
sprinkle of numbers, apostrophes, commas, colons, hyphens and full stops, so the invented names
take on that style. Only the standard library.
"""

import random
import sys

SEED = 20261217
COUNT = 3600

ADJECTIVES = """
amber ashen auburn balmy barbed basalt bitter blanched blistered bristling brittle bronzed
burnished carded chalky charred chilled chromed cindered clouded coiled copper corroded
cracked crimson crooked crystal curdled damp dappled dimmed distant dormant downy drifting
drowsy dusky dusted eager eerie elder electric ember emerald endless etched faded fallow
feral fervent fibrous fickle filtered flecked fleeting flinty floating fluted foamy folded
forlorn fossil frayed frosted fuzzy gilded glassy gleaming glinting gloomy gnarled grained
granite grizzled gusty hallowed hazy hollow honeyed humming hushed icy idle indigo inky
iron ivory jagged jaded keen knotted lacquered languid lanky latent leaden lilting limpid
liquid lithe lofty lucid lukewarm lunar luminous marbled matted meek mellow metallic misty
molten mossy muffled murky muted narrow nimble nocturnal oaken oblique ochre oily opal
orbiting pale papery patient pearly pewter pinched plaited pliant plush polar porous
powdered prickly quartz quiet quivering radiant ragged rattling raw reedy restless rippled
roaring rubbery rugged rusted sable saline sandy satin scalded scarlet scattered scorched
sepia shaded sharp shimmering shivering shrill silken silty slanted sleepy slender
slippery slow smoky smouldering sodden solar sombre sooty sparse spectral spiced spindly
spiral splintered stark static steely still stony stray sullen sultry sunken swaying
tangled tart tawny tepid thawed thin thorny tidal timid tinted torn tranquil tufted
twilit twisted umber unruly veiled velvet verdant vivid wandering warped wavering waxen
weary weathered whirling wild wilted windswept wintry wiry wistful woven yellowed zesty
""".split()

NOUNS = """
alcove anchor anvil archway arrow ash atlas aurora avalanche axle ballast bamboo banner
barge basin bastion beacon bellows birch blade bloom bluff bolt boulder bramble breaker
brook buoy burrow cairn canal candle canopy canyon capsule caravan cascade cask cavern
cedar cellar chalice chamber channel chapel chime cinder circuit cistern citadel clamp
clover cobble comet compass conduit coral corridor crater crescent crest crevice crown
crucible current cypress dagger delta dew dial drift drum dune dynamo eddy ember engine
estuary ether falcon fathom fennel fern ferry filament fjord flare flint flume forge
fountain fresco furnace gale garnet gauze geyser glacier glade glyph gondola gorge grotto
gully gust hammock harbor hatch haze hearth helix heron hinge hive hollow horizon husk
inlet isle jetty kelp kernel kestrel kiln labyrinth ladder lagoon lantern larch lattice
ledge lens lichen lighthouse loom lotus magnet mantle marsh meadow mesa meteor mill mirage
monolith moraine mosaic moth nebula needle nest nimbus oasis obelisk orchard ore outpost
paddle pagoda parapet pavilion pebble pendulum pier pillar pine piston plateau plume
portal prism pulley pylon quarry quill quiver rafter rampart rapids reef relay ridge rift
ripple rivet rook rudder runnel saddle sail salt sapling satellite scaffold sconce scree
sextant shale shard shoal signal silo skiff slate sluice smelter solstice spindle spire
spool spring spur squall stair static steeple strand stream summit swell tarn tether
thicket thistle threshold tide timber torrent tower trellis tundra turbine valley vapor
vault veil vessel viaduct vine vortex wake weir well wharf whirl willow windmill wire
wisp zenith
""".split()

VERBS = """
bending binding blooming breaking burning calling carving chasing circling climbing
coasting crossing dancing diving drifting dripping drowning echoing fading falling
flickering floating flowing folding gathering gliding glowing grinding hovering humming
hunting kindling leaning lifting melting mending pacing pouring pulsing rising roaming
rolling rusting sailing scattering shifting sinking sleeping sliding spinning splitting
steering stirring sweeping swimming tapping thawing tilting tumbling turning unfolding
waking walking weaving whispering winding
""".split()

PLACES = """
north south east west upper lower inner outer far near low high
""".split()

ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII"]


def cap(word):
    return word[:1].upper() + word[1:]


def title(words):
    small = {"of", "the", "and", "in", "on", "at", "to", "for", "by", "under", "over"}
    out = []
    for i, w in enumerate(words):
        out.append(w if (i > 0 and w in small) else cap(w))
    return " ".join(out)


def phrase(rng):
    a, a2 = rng.choice(ADJECTIVES), rng.choice(ADJECTIVES)
    n, n2, n3 = rng.choice(NOUNS), rng.choice(NOUNS), rng.choice(NOUNS)
    v = rng.choice(VERBS)
    p = rng.choice(PLACES)
    k = rng.random()
    if k < 0.34:
        return title([a, n])
    if k < 0.46:
        return cap(n)
    if k < 0.52:
        return title([n, "of", n2])
    if k < 0.57:
        return title([v, n])
    if k < 0.61:
        return title([a, n, str(rng.randint(2, 99))])
    if k < 0.64:
        return cap(n) + " " + rng.choice(ROMAN)
    if k < 0.67:
        return cap(n) + "'s " + cap(n2)
    if k < 0.70:
        return cap(n) + ", " + cap(n2)
    if k < 0.73:
        return cap(n) + ": " + title([a, n2])
    if k < 0.76:
        return cap(a) + "-" + cap(a2)
    if k < 0.79:
        return title([p, n])
    if k < 0.81:
        return cap(n) + " No. " + str(rng.randint(1, 12))
    if k < 0.84:
        return title(["the", a, n])
    if k < 0.86:
        return cap(a)
    if k < 0.88:
        return title([n, "and", n2])
    if k < 0.90:
        return n.upper() + " " + str(rng.randint(1, 9)) + str(rng.randint(0, 9))
    if k < 0.92:
        return cap(n) + "-" + cap(n2)
    if k < 0.94:
        return title([a, n, "in", "the", n2])
    if k < 0.96:
        return cap(v) + ", " + cap(v if rng.random() < 0.3 else rng.choice(VERBS))
    if k < 0.975:
        return title([a, n, "over", "the", a2, n2, "of", "the", n3])
    if k < 0.99:
        return title([n]) + "."
    # A few long ones, as lists of song-like fragments run together.
    parts = [title([rng.choice(ADJECTIVES), rng.choice(NOUNS)]) for _ in range(rng.randint(4, 6))]
    while len(", ".join(parts)) > 88:
        parts.pop()
    return ", ".join(parts)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_name_phrases.py OUTPUT_FILE")
    rng = random.Random(SEED)
    lines = [phrase(rng) for _ in range(COUNT)]
    # A two-character one and a handful of repeats, as any hand-kept list has.
    lines[17] = "Ox"
    for i in range(40):
        lines[100 + 61 * i] = lines[90 + 61 * i]
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
