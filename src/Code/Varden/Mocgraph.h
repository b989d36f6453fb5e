// mocgraph: the candidate graph of the page.
//
// One vertex per candidate object (named by its MusicObjectIndex) and
// weighted edges between them. A positive weight (10..1024, lower fits
// better) is a joint: the two objects fit together, and each end stores
// where on itself the other joins (its direction code). Weight -1 with
// direction -1 is an overlap: at most one of the two can be true.
//
// Every edge is held twice, once in each end's array; between two vertices
// each array holds at most one edge, so adding an edge again keeps the
// first weight and directions. Vertex numbers (positions in the vertex
// array) never change while the graph lives: deleting only marks the
// vertex and unlinks it from its neighbours (its own edge array stays).
// Lookups by MusicObjectIndex go through an index sorted lazily after
// additions. One saved copy at most.
//
// Misuse (an unknown object, an edge position out of range, a second save,
// a negative type) is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_MOCGRAPH_H
#define TALLOWMERE_CODE_VARDEN_MOCGRAPH_H

#include "Code/Varden/Mocgcalc.h"

enum {
  MOCGRAPH_ANYDIRECTION = 999,
  MOCGRAPH_OVERLAP = -1,  // weight and directions of an overlap edge
};

// Answers the new vertex's number.
int mocgraph_addvertex(int type, int index);
// The vertex of an object (deleted ones too); an object never added is a
// failed check.
int mocgraph_vertexfrommoi(int type, int index);
// The same, -1 for an object never added.
int mocgraph_findvertex(int type, int index);
// Rejects a candidate: unlinks it from its neighbours and, when
// removeobject, takes the object out of its owner's list. Nothing happens
// to a vertex already deleted.
void mocgraph_deletevertex(int type, int index, int removeobject);
int mocgraph_nofvertices();    // not deleted
int mocgraph_vertexcount();    // all, deleted ones included
// Calls visitor for every vertex not deleted, in MusicObjectIndex order. A
// vertex the visitor adds is visited later when it sorts after the current
// one; one it deletes is skipped.
void mocgraph_visitvertices(void (*visitor)(int vertex, void* data), void* data);

int mocgraph_vertexisdeleted(int vertex);
void mocgraph_markunsafelnh(int vertex);
void mocgraph_marksafelnh(int vertex);
int mocgraph_vertexisunsafelnh(int vertex);
void mocgraph_markfrozen(int vertex);
void mocgraph_markunfrozen(int vertex);
int mocgraph_vertexisfrozen(int vertex);
void mocgraph_unfreezeallvertices();  // deleted vertices too

MusicObjectIndex mocgraph_vertexmoi(int vertex);
int mocgraph_vertexnofedges(int vertex);
int mocgraph_getnbr(int vertex, int i);  // the neighbour's vertex number
int mocgraph_getedgeweight(int vertex, int i);
int mocgraph_getedgejointdirection(int vertex, int i);
// The direction on the neighbour's copy of edge i.
int mocgraph_getreverseedgejointdirection(int vertex, int i);
// The weight of a's edge to b; -1 when there is none.
int mocgraph_getedgeweightbetween(int a, int b);

void mocgraph_addedge(int typea, int indexa, int directiona, int typeb, int indexb, int directionb, int weight);
void mocgraph_deleteedgebetweenmois(int typea, int indexa, int typeb, int indexb);
void mocgraph_deleteedgebetweenvtcs(int a, int b);

// Neighbour searches: joints only (positive weights), least weight first,
// the earlier edge on ties.
// The index of the closest neighbour of nbrtype joined with direction (on
// the searched vertex; MOCGRAPH_ANYDIRECTION for any); -1 when none.
int mocgraph_closestmatchingnbr(int type, int index, int nbrtype, int direction);
// All such neighbours' indices in edge order, at most capacity of them.
int mocgraph_allmatchingnbrs(int type, int index, int nbrtype, int direction, int* list, int capacity);
// The closest neighbour for which accept(type, index, direction) is true;
// (-1, -1) when none.
MusicObjectIndex mocgraph_closestacceptablenbr(int type, int index, int (*accept)(int type, int index, int direction));

// Whether a candidate still stands: its vertex is not deleted; before any
// vertex is added every candidate stands.
int mocgraph_islive(int type, int index);

void mocgraph_savecopy();     // a second save is a failed check
void mocgraph_restorecopy();  // the graph as saved, flags included
int mocgraph_hassavedcopy();
void mocgraph_tidyup();

#endif
