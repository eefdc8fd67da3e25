#include "Curvatel/SizeOperations.h"

namespace curvatel {

namespace {

// rw = bw / w and rh = bh / h.
struct Ratios {
    double width;
    double height;
};

Ratios ratios(const CGSize& size, const CGSize& box) {
    return {box.width / size.width, box.height / size.height};
}

CGSize scaled(const CGSize& size, double r) { return {size.width * r, size.height * r}; }

}  // namespace

CGPoint midPoint(const CGSize& size) { return {size.width * 0.5, size.height * 0.5}; }

CGPoint normalPointToAbsolute(const CGSize& size, const CGPoint& normalPoint) {
    return {normalPoint.x * size.width, normalPoint.y * size.height};
}

CGPoint absolutePointToNormal(const CGSize& size, const CGPoint& absolutePoint) {
    return {absolutePoint.x / size.width, absolutePoint.y / size.height};
}

CGFloat min(const CGSize& size) { return size.height < size.width ? size.height : size.width; }

CGFloat max(const CGSize& size) { return size.width <= size.height ? size.height : size.width; }

CGFloat aspectRatio(const CGSize& size) {
    return size.height == 0 ? 0.0 : size.width / size.height;
}

CGSize scaledToFit(const CGSize& size, const CGSize& within) {
    const Ratios r = ratios(size, within);
    return scaled(size, r.height < r.width ? r.height : r.width);
}

CGSize scaledDownToFit(const CGSize& size, const CGSize& within) {
    const Ratios r = ratios(size, within);
    const double ratio = r.height < r.width ? r.height : r.width;
    return ratio < 1 ? scaled(size, ratio) : size;
}

CGSize scaledToFill(const CGSize& size, const CGSize& box) {
    const Ratios r = ratios(size, box);
    return scaled(size, r.width <= r.height ? r.height : r.width);
}

CGSize scaledDownToFill(const CGSize& size, const CGSize& box) {
    const Ratios r = ratios(size, box);
    const double ratio = r.width <= r.height ? r.height : r.width;
    return ratio < 1 ? scaled(size, ratio) : size;
}

}  // namespace curvatel
