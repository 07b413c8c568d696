/*
 * Allocates the tile's aligned block on construction and frees it on destruction.
 */
#include "Matrix.h"

#include <cstdlib>
#include <new>

#include "AlignedAlloc.h"

Matrix::Matrix(int side)
    : FSide(side), FData(TAlignedAllocator<double>().allocate(static_cast<std::size_t>(side) * side)) {}

Matrix::~Matrix() { std::free(FData); }
