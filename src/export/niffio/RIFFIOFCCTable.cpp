// A hash table keyed by FOURCC: 251 buckets, bucket = code modulo 251, each
// a singly linked chain in order of insertion. The chunk length table is
// one of these.
#include <cstdlib>

#include "export/niffio/RIFFIO.h"

// Maps chunk codes to integer or pointer values. Lookups and insertions walk the one chain their
// code selects, while the array, for-each and free functions walk every bucket, so their order
// follows the buckets and not the order of insertion overall. The table owns its nodes but not
// what the values point to.
static const unsigned kBuckets = 251;

struct RIFFIOFCCNode {
  FOURCC fcc;
  RIFFIOFCCValue value;
  RIFFIOFCCNode* next;
};

struct RIFFIOFCCTable {
  RIFFIOFCCNode* buckets[kBuckets];
  long count;
};

RIFFIOFCCTable* RIFFIOFCCTableNew() {
  RIFFIOFCCTable* table = static_cast<RIFFIOFCCTable*>(calloc(1, sizeof(RIFFIOFCCTable)));
  if (!table) RIFFIOError("RIFFIOFCCTableNew", "Failed to allocate memory");
  return table;
}

void RIFFIOFCCTableDelete(RIFFIOFCCTable* table) {
  if (!table) return;
  for (RIFFIOFCCNode* node : table->buckets) {
    while (node) {
      RIFFIOFCCNode* next = node->next;
      free(node);
      node = next;
    }
  }
  free(table);
}

bool RIFFIOFCCTableMakeEntry(RIFFIOFCCTable* table, FOURCC fcc, RIFFIOFCCValue value) {
  // For "clt " the remainder is 9, so its chain starts at buckets[9]. Holding the address of the
  // link, not the node, lets an empty bucket and a chain's end be extended by the same assignment.
  RIFFIOFCCNode** link = &table->buckets[fcc % kBuckets];
  for (; *link; link = &(*link)->next) {
    if ((*link)->fcc == fcc) {
      (*link)->value = value;
      return true;
    }
  }
  RIFFIOFCCNode* node = static_cast<RIFFIOFCCNode*>(malloc(sizeof(RIFFIOFCCNode)));
  if (!node) {
    RIFFIOError("RIFFIOFCCTableMakeEntry", "Failed to allocate memory");
    return false;
  }
  node->fcc = fcc;
  node->value = value;
  node->next = nullptr;
  *link = node;
  ++table->count;
  return true;
}

bool RIFFIOFCCTableLookup(const RIFFIOFCCTable* table, FOURCC fcc, RIFFIOFCCValue* value) {
  for (const RIFFIOFCCNode* node = table->buckets[fcc % kBuckets]; node; node = node->next) {
    if (node->fcc == fcc) {
      *value = node->value;
      return true;
    }
  }
  return false;
}

long RIFFIOFCCTableCount(const RIFFIOFCCTable* table) { return table->count; }

RIFFIOFCCTableEntry* RIFFIOFCCTableCreateArray(const RIFFIOFCCTable* table) {
  // Null also reports a failed allocation; RIFFIOFCCTableCount tells the two apart.
  if (table->count == 0) return nullptr;
  RIFFIOFCCTableEntry* array =
      static_cast<RIFFIOFCCTableEntry*>(malloc(static_cast<size_t>(table->count) * sizeof(RIFFIOFCCTableEntry)));
  if (!array) {
    RIFFIOError("RIFFIOFCCTableCreateArray", "Failed to allocate memory");
    return nullptr;
  }
  long i = 0;
  for (const RIFFIOFCCNode* node : table->buckets) {
    for (; node; node = node->next) array[i++] = {node->fcc, node->value};
  }
  return array;
}

void RIFFIOFCCTableForEachEntry(const RIFFIOFCCTable* table,
                                void (*fn)(FOURCC fcc, RIFFIOFCCValue value, void* context),
                                void* context) {
  for (const RIFFIOFCCNode* node : table->buckets) {
    for (; node; node = node->next) fn(node->fcc, node->value, context);
  }
}

// Every value must be 0 or a pointer from malloc. The nodes stay, and the zeroed values make a
// second call harmless. Call it before RIFFIOFCCTableDelete, which frees the nodes and with them
// the last record of the pointers.
void RIFFIOFCCTableFreeEntries(RIFFIOFCCTable* table) {
  for (RIFFIOFCCNode* node : table->buckets) {
    for (; node; node = node->next) {
      free(reinterpret_cast<void*>(node->value));
      node->value = 0;
    }
  }
}
