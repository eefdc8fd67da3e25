#include "Curvatel/RectOperations.h"

namespace curvatel {

CGPoint maxXY(const CGRect& rect) { return {rect.maxX(), rect.maxY()}; }

CGPoint minXMaxY(const CGRect& rect) { return {rect.minX(), rect.maxY()}; }

CGPoint maxXMinY(const CGRect& rect) { return {rect.maxX(), rect.minY()}; }

CGPoint midPoint(const CGRect& rect) { return {rect.midX(), rect.midY()}; }

CGRect rectWithSize(const CGSize& size) { return {{0, 0}, size}; }

}  // namespace curvatel
