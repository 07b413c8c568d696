#pragma once
// A square tile of N x N doubles. Element (x, y) is entry y of column x:
// x runs across the tile (0 = left edge), y down it (0 = top edge).
//
// Storage is one 64-byte aligned block with x contiguous (row y is N
// consecutive doubles), so that one butterfly of the column transform can
// run on a whole row of columns at once. Values are not initialised.
#include <cstddef>
#include <memory>

class Matrix {
 public:
  // Throws std::bad_alloc when the block cannot be had.
  explicit Matrix(int side);
  ~Matrix();
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;

  int Side() const { return FSide; }
  double* Row(int y) { return FData + static_cast<std::size_t>(y) * FSide; }
  const double* Row(int y) const { return FData + static_cast<std::size_t>(y) * FSide; }
  double& At(int x, int y) { return Row(y)[x]; }
  double At(int x, int y) const { return Row(y)[x]; }
  double* Data() { return FData; }
  const double* Data() const { return FData; }

 private:
  int FSide;
  double* FData;
};

// A matrix reference: null means "absent".
using MatrixRef = std::unique_ptr<Matrix>;
