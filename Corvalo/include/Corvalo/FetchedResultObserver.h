#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Corvalo/CaseNameError.h"
#include "Corvalo/OptionalError.h"
#include "Corvalo/TypeName.h"
#include "platform/values/Signal.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/FetchedResultsController.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/tasks/ThrowingStream.h"

namespace corvalo {

struct ResultObserverErrorCases {
    enum class Case { fetchedResultsControllerRequiresSortDescriptors };
    static constexpr std::string_view typeName = "ResultObserverError";
    static constexpr std::string_view names[] = {"fetchedResultsControllerRequiresSortDescriptors"};
};
using ResultObserverError = CaseNameError<ResultObserverErrorCases>;

// Keeps one fetch of managed objects of class Result under watch and hands every new snapshot
// of it (sections by name, items by object ID) to three kinds of listener, in this order: the
// observable latestSnapshot property, the stream of snapshots, and updatePublisher.
//
// Snapshots arrive on the queue of the context, as the controller delivers them: the first one
// after performFetch, then one whenever the fetched objects change in the context, saved or
// not (unsaved changes once per turn of its queue). The observer takes no locks, so use it, and
// destroy it, on that queue.
// Streams are read from any task; their buffer keeps every snapshot not yet read.
template <class Result>
class FetchedResultObserver {
public:
    using Snapshot = platform::FetchedResultsSnapshot;
    using Stream = platform::ThrowingStream<Snapshot>;

    // Refuses a request without sort descriptors (absent or empty) with
    // fetchedResultsControllerRequiresSortDescriptors. Nothing is fetched yet.
    FetchedResultObserver(platform::FetchRequest fetchRequest,
                          std::shared_ptr<platform::ManagedObjectContext> managedObjectContext,
                          std::optional<std::string> sectionNameKeyPath,
                          std::optional<std::string> cacheName, bool finishStreamOnDeallocate)
        : initialFetchRequest_(checked(std::move(fetchRequest))),
          managedObjectContext_(std::move(managedObjectContext)),
          sectionNameKeyPath_(std::move(sectionNameKeyPath)),
          cacheName_(std::move(cacheName)),
          frc_(makeController(initialFetchRequest_)),
          finishStreamOnDeallocate_(finishStreamOnDeallocate),
          relay_(std::make_shared<Relay>(this)) {
        auto [stream, continuation] = Stream::makeStream(Stream::BufferingPolicy::unbounded());
        resultStream_.emplace(std::move(stream));
        streamContinuation_.emplace(std::move(continuation));
        frc_->setDelegate(relay_);
    }

    // Ends the stream (after the snapshots already queued) when finishStreamOnDeallocate is set.
    ~FetchedResultObserver() {
        relay_->owner = nullptr;
        if (finishStreamOnDeallocate_ && streamContinuation_) streamContinuation_->finish();
    }

    FetchedResultObserver(const FetchedResultObserver&) = delete;
    FetchedResultObserver& operator=(const FetchedResultObserver&) = delete;

    // The current controller. Setting one neither makes the observer its delegate nor fetches.
    platform::FetchedResultsController& frc() const { return *frc_; }
    void setFrc(std::unique_ptr<platform::FetchedResultsController> controller) {
        frc_ = std::move(controller);
    }

    // The last snapshot received; empty before the first.
    const Snapshot& latestSnapshot() const { return latestSnapshot_; }
    // Announces the change (objectWillChange, then the property's publisher with the new value)
    // and then stores it.
    void setLatestSnapshot(Snapshot snapshot) {
        objectWillChange_.emit();
        latestSnapshotPublisher_.emit(snapshot);
        latestSnapshot_ = std::move(snapshot);
    }
    platform::Signal<>& objectWillChange() { return objectWillChange_; }
    platform::Signal<const Snapshot&>& latestSnapshotPublisher() {
        return latestSnapshotPublisher_;
    }

    // Receives every new snapshot, after the property and the stream.
    platform::Signal<const Snapshot&>& updatePublisher() { return updatePublisher_; }

    // The stream made at construction.
    Stream resultStream() const { return *resultStream_; }
    const std::optional<Stream>& optionalResultStream() const { return resultStream_; }
    const std::optional<typename Stream::Continuation>& streamContinuation() const {
        return streamContinuation_;
    }
    void setStreamContinuation(std::optional<typename Stream::Continuation> continuation) {
        streamContinuation_ = std::move(continuation);
    }

    bool finishStreamOnDeallocate() const { return finishStreamOnDeallocate_; }
    void setFinishStreamOnDeallocate(bool finish) { finishStreamOnDeallocate_ = finish; }

    const std::shared_ptr<platform::ManagedObjectContext>& managedObjectContext() const {
        return managedObjectContext_;
    }
    void setManagedObjectContext(std::shared_ptr<platform::ManagedObjectContext> context) {
        managedObjectContext_ = std::move(context);
    }
    const std::optional<std::string>& sectionNameKeyPath() const { return sectionNameKeyPath_; }
    void setSectionNameKeyPath(std::optional<std::string> keyPath) {
        sectionNameKeyPath_ = std::move(keyPath);
    }
    const std::optional<std::string>& cacheName() const { return cacheName_; }
    void setCacheName(std::optional<std::string> name) { cacheName_ = std::move(name); }

    const platform::FetchRequest& initialFetchRequest() const { return initialFetchRequest_; }

    // Runs the current controller's fetch; its error is thrown.
    void performFetch() { frc_->performFetch(); }

    // Replaces the controller with one for the request (the old one stops delivering) and
    // fetches. A request without sort descriptors is refused and changes nothing; a failing fetch
    // is thrown and the new controller stays.
    void updateFetchRequest(platform::FetchRequest request) {
        frc_ = makeController(checked(std::move(request)));
        frc_->setDelegate(relay_);
        performFetch();
    }
    void resetFetchRequest() { updateFetchRequest(initialFetchRequest_); }

    // The controller's snapshot callback.
    void controllerDidChangeContent(platform::FetchedResultsController&, const Snapshot& snapshot) {
        setLatestSnapshot(snapshot);
        if (streamContinuation_) (void)streamContinuation_->yield(snapshot);
        updatePublisher_.emit(snapshot);
    }

    // The object with that ID in the context (the observer's own when none is given). The
    // context's error for a missing object is thrown as it is; an object of another class gives
    // OptionalError<Result> "Object either doesn't exist or isn't of <Result> type.".
    std::shared_ptr<Result> object(
        const platform::ManagedObjectID& id,
        const std::shared_ptr<platform::ManagedObjectContext>& context = nullptr) const {
        auto& lookup = context ? *context : *managedObjectContext_;
        auto cast = std::dynamic_pointer_cast<Result>(lookup.existingObject(id));
        if (!cast) {
            throw OptionalError<Result>::nilValue("Object either doesn't exist or isn't of " +
                                                  typeName<Result>() + " type.");
        }
        return cast;
    }
    // The same, or null wherever object() would throw.
    std::shared_ptr<Result> objectIfPresent(
        const platform::ManagedObjectID& id,
        const std::shared_ptr<platform::ManagedObjectContext>& context = nullptr) const {
        try {
            return object(id, context);
        } catch (...) {
            return nullptr;
        }
    }

private:
    // The controllers hold their delegate weakly; the relay outlives the observer as long as a
    // controller still refers to it, and forwards nothing once the observer is gone.
    struct Relay final : platform::FetchedResultsControllerDelegate {
        explicit Relay(FetchedResultObserver* owner) : owner(owner) {}
        void controllerDidChangeContent(platform::FetchedResultsController& controller,
                                        const Snapshot& snapshot) override {
            if (owner != nullptr) owner->controllerDidChangeContent(controller, snapshot);
        }
        FetchedResultObserver* owner;
    };

    static platform::FetchRequest checked(platform::FetchRequest request) {
        if (!request.sortDescriptors || request.sortDescriptors->empty()) {
            throw ResultObserverError(
                ResultObserverError::Case::fetchedResultsControllerRequiresSortDescriptors);
        }
        return request;
    }

    std::unique_ptr<platform::FetchedResultsController> makeController(
        platform::FetchRequest request) const {
        return std::make_unique<platform::FetchedResultsController>(
            std::move(request), managedObjectContext_, sectionNameKeyPath_, cacheName_);
    }

    const platform::FetchRequest initialFetchRequest_;
    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext_;
    std::optional<std::string> sectionNameKeyPath_;
    std::optional<std::string> cacheName_;
    std::unique_ptr<platform::FetchedResultsController> frc_;
    bool finishStreamOnDeallocate_;
    Snapshot latestSnapshot_;
    platform::Signal<> objectWillChange_;
    platform::Signal<const Snapshot&> latestSnapshotPublisher_;
    platform::Signal<const Snapshot&> updatePublisher_;
    std::optional<Stream> resultStream_;
    std::optional<typename Stream::Continuation> streamContinuation_;
    std::shared_ptr<Relay> relay_;
};

}  // namespace corvalo
