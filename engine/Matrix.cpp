#include "Matrix.h"

#include <cstdlib>
#include <new>

Matrix::Matrix(int side) : FSide(side), FData(nullptr) {
  const std::size_t bytes = static_cast<std::size_t>(side) * side * sizeof(double);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (bytes + 63) & ~std::size_t(63);
  FData = static_cast<double*>(std::aligned_alloc(64, rounded ? rounded : 64));
  if (!FData) throw std::bad_alloc();
}

Matrix::~Matrix() { std::free(FData); }
