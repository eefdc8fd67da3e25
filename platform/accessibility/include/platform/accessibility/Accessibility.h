#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility/AXElementRef.h"
#include "platform/accessibility/AXError.h"
#include "platform/accessibility/AXObject.h"
#include "platform/accessibility/AXObserver.h"

namespace platform {

// What an operation answers: its code and, when it has one, its value. A value may come
// back with a failure code; callers decide by the code first.
template <class T>
struct AXResult {
    AXError error;
    std::optional<T> value;
};

// The accessibility interface of a desktop: other applications' user-interface elements,
// read and acted on one synchronous call at a time. Every operation answers an AXError
// code; the answers below are the contract an implementation keeps.
//
// Common answers of every element operation: invalidUIElement when the element (or its
// process) no longer exists; attributeUnsupported for an attribute the element does not
// have; noValue for an attribute it has that holds no value right now; cannotComplete when
// the application did not answer within the messaging timeout.
//
// Implementations live behind shared pointers: element references point back to them.
class Accessibility : public std::enable_shared_from_this<Accessibility> {
public:
    // The option key of isProcessTrusted: a boolean asking to show the permission prompt.
    static constexpr const char* trustedCheckOptionPrompt = "AXTrustedCheckOptionPrompt";

    virtual ~Accessibility() = default;

    // Whether this process may use the interface at all. With the prompt option true the
    // desktop may ask the user for the permission; the answer is the state at the call.
    virtual bool isProcessTrusted(const AXObject::Dictionary& options) = 0;

    // The element standing for the whole desktop (role "AXSystemWide").
    virtual AXElementRef systemWideElement() = 0;
    // The element of the application with this process identifier; always made, even for
    // a process that does not exist (its operations then answer invalidUIElement).
    virtual AXElementRef applicationElement(pid_t pid) = 0;
    // The backend's own text for an element.
    virtual std::string describeElement(const AXElementRef& element) = 0;

    // The element's attribute names: an array of texts.
    virtual AXResult<AXObject> copyAttributeNames(const AXElementRef& element) = 0;
    virtual AXResult<AXObject> copyAttributeValue(const AXElementRef& element,
                                                  const std::string& attribute) = 0;
    // The part [index, index + maxCount) of an array attribute, clipped to its length.
    // illegalArgument when the attribute holds no array or index or maxCount is negative.
    virtual AXResult<AXObject> copyAttributeValues(const AXElementRef& element,
                                                   const std::string& attribute, std::int64_t index,
                                                   std::int64_t maxCount) = 0;
    // The length of an array attribute; illegalArgument when it holds no array.
    virtual AXResult<std::int64_t> attributeValueCount(const AXElementRef& element,
                                                       const std::string& attribute) = 0;
    virtual AXResult<bool> isAttributeSettable(const AXElementRef& element,
                                               const std::string& attribute) = 0;
    virtual AXError setAttributeValue(const AXElementRef& element, const std::string& attribute,
                                      const AXObject& value) = 0;
    // One value per requested attribute, in order, in one call: Null for an attribute
    // without a value, a boxed AXError for an attribute that failed on its own.
    virtual AXResult<AXObject> copyMultipleAttributeValues(
        const AXElementRef& element, const std::vector<std::string>& attributes) = 0;
    // The same attributes of many elements in one call: for each element, in order, what
    // copyMultipleAttributeValues answers for it at that moment. An element that fails
    // (invalidUIElement for one that has gone) fails alone. A desktop may ask its
    // applications for all of it at once; this one asks element by element.
    virtual std::vector<AXResult<AXObject>> copyMultipleAttributeValuesOfElements(
        const std::vector<AXElementRef>& elements, const std::vector<std::string>& attributes) {
        std::vector<AXResult<AXObject>> answers;
        answers.reserve(elements.size());
        for (const AXElementRef& element : elements) {
            answers.push_back(copyMultipleAttributeValues(element, attributes));
        }
        return answers;
    }

    virtual AXResult<AXObject> copyParameterizedAttributeNames(const AXElementRef& element) = 0;
    virtual AXResult<AXObject> copyParameterizedAttributeValue(const AXElementRef& element,
                                                               const std::string& attribute,
                                                               const AXObject& parameter) = 0;

    virtual AXResult<AXObject> copyActionNames(const AXElementRef& element) = 0;
    // actionUnsupported for an action the element does not have.
    virtual AXResult<AXObject> copyActionDescription(const AXElementRef& element,
                                                     const std::string& action) = 0;
    virtual AXError performAction(const AXElementRef& element, const std::string& action) = 0;

    virtual AXResult<pid_t> pid(const AXElementRef& element) = 0;
    // The deepest element at a screen position, asked of an application element or the
    // system-wide element; noValue when there is none.
    virtual AXResult<AXElementRef> copyElementAtPosition(const AXElementRef& element, float x,
                                                         float y) = 0;
    // How long calls on the element wait for its application, in seconds; 0 means the
    // desktop's default. illegalArgument for a negative or not-a-number value. Set on the
    // system-wide element it applies to every element without a timeout of its own.
    virtual AXError setMessagingTimeout(const AXElementRef& element, float seconds) = 0;

    // An observer of one process's notifications. invalidUIElement when no such process
    // runs, illegalArgument for a process identifier that cannot name one.
    virtual AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t pid,
                                                                 AXObserver::Callback callback) = 0;
    virtual AXResult<std::shared_ptr<AXObserver>> createObserverWithInfo(
        pid_t pid, AXObserver::InfoCallback callback) = 0;

protected:
    AXElementRef makeElementRef(std::uint64_t id) { return AXElementRef{shared_from_this(), id}; }
};

}  // namespace platform
