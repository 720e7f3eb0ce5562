#pragma once

namespace brisane {
class SerialQueue;
}

namespace quessel {

// The serial queue of every file-system probe of an export's names: folder listings, free
// names and the collision test, one at a time in submission order ("com.orvel.Quessel.
// exportListing"). Made on first use and kept for the life of the process.
brisane::SerialQueue& exportListingQueue();

// The serial queue on which the export items sheet reads a source's long edge from its header
// ("com.orvel.Quessel.exportHeaderRead"). Made on first use and kept for the life of the process.
brisane::SerialQueue& exportHeaderReadQueue();

}  // namespace quessel
