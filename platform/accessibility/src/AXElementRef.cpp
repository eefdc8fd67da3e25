#include "platform/accessibility/AXElementRef.h"

#include "platform/accessibility/Accessibility.h"

namespace platform {

namespace {

// Answers for elements whose backend has been released: nothing of them exists any more.
class DetachedAccessibility final : public Accessibility {
public:
    bool isProcessTrusted(const AXObject::Dictionary&) override { return false; }
    AXElementRef systemWideElement() override { return makeElementRef(0); }
    AXElementRef applicationElement(pid_t) override { return makeElementRef(0); }
    std::string describeElement(const AXElementRef&) override { return "<detached element>"; }

    AXResult<AXObject> copyAttributeNames(const AXElementRef&) override { return gone(); }
    AXResult<AXObject> copyAttributeValue(const AXElementRef&, const std::string&) override {
        return gone();
    }
    AXResult<AXObject> copyAttributeValues(const AXElementRef&, const std::string&, std::int64_t,
                                           std::int64_t) override {
        return gone();
    }
    AXResult<std::int64_t> attributeValueCount(const AXElementRef&, const std::string&) override {
        return {AXError::invalidUIElement, {}};
    }
    AXResult<bool> isAttributeSettable(const AXElementRef&, const std::string&) override {
        return {AXError::invalidUIElement, {}};
    }
    AXError setAttributeValue(const AXElementRef&, const std::string&, const AXObject&) override {
        return AXError::invalidUIElement;
    }
    AXResult<AXObject> copyMultipleAttributeValues(const AXElementRef&,
                                                   const std::vector<std::string>&) override {
        return gone();
    }
    AXResult<AXObject> copyParameterizedAttributeNames(const AXElementRef&) override {
        return gone();
    }
    AXResult<AXObject> copyParameterizedAttributeValue(const AXElementRef&, const std::string&,
                                                       const AXObject&) override {
        return gone();
    }
    AXResult<AXObject> copyActionNames(const AXElementRef&) override { return gone(); }
    AXResult<AXObject> copyActionDescription(const AXElementRef&, const std::string&) override {
        return gone();
    }
    AXError performAction(const AXElementRef&, const std::string&) override {
        return AXError::invalidUIElement;
    }
    AXResult<pid_t> pid(const AXElementRef&) override { return {AXError::invalidUIElement, {}}; }
    AXResult<AXElementRef> copyElementAtPosition(const AXElementRef&, float, float) override {
        return {AXError::invalidUIElement, {}};
    }
    AXError setMessagingTimeout(const AXElementRef&, float) override {
        return AXError::invalidUIElement;
    }
    AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t, AXObserver::Callback) override {
        return {AXError::invalidUIElement, {}};
    }
    AXResult<std::shared_ptr<AXObserver>> createObserverWithInfo(
        pid_t, AXObserver::InfoCallback) override {
        return {AXError::invalidUIElement, {}};
    }

private:
    static AXResult<AXObject> gone() { return {AXError::invalidUIElement, {}}; }
};

std::shared_ptr<Accessibility> detached() {
    // Stateless, so one instance serves every released backend of the process.
    static const std::shared_ptr<Accessibility> instance =
        std::make_shared<DetachedAccessibility>();
    return instance;
}

}  // namespace

AXElementRef::AXElementRef(const std::shared_ptr<Accessibility>& backend, std::uint64_t id)
    : backend_(backend), identity_(backend.get()), id_(id) {}

std::shared_ptr<Accessibility> AXElementRef::backend() const {
    if (auto backend = backend_.lock()) return backend;
    return detached();
}

std::string AXElementRef::description() const { return backend()->describeElement(*this); }

std::size_t AXElementRef::hash() const {
    std::size_t seed = std::hash<const void*>{}(identity_);
    return seed ^
           (std::hash<std::uint64_t>{}(id_) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace platform
