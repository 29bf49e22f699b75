#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLRange.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"
#include "network/VLNetNode.h"
#include "network/VLNetRoute.h"
#include "network/VLNetworkInfo.h"

#include <cstdint>

namespace velmora
{

/** A fixed number of independent network parts, each one patch graph: a node list, a route
    list and, once built, an execution list that says in which order the part's operators run
    and which block buffers they use.

    The voice is a VLNetwork with one part per layer; the read-only network handed to the user
    interface is another subclass.

    Nodes are addressed by part index and by index in the part's node list; the list may hold
    holes (null entries) left by some edits. Routes refer to nodes by those indices, and the
    network keeps them in step when nodes move. The network owns and deletes every node and
    route it holds. A node handed to addNode or replaceNode becomes the network's only when the
    call answers true; otherwise it stays the caller's.

    Execution order: buildExecutionList walks depth-first from a start node through the routes
    into each input, in input order. Each node reached for the first time gets its descriptor
    in front of the list (so the list is the reverse of the order of first visits and sources
    run before the nodes that reached them), its buffer ids in visiting order, and per input
    the visited flag: 1 when the input's source had already been reached when the input was
    examined (feedback routes, sources reached through another branch or another input), and
    then the input reads its source's previous block. An input counts as connected when the
    first route into it (findRoute's answer) comes from a present node and an output that node
    has; so every connected input of a list reads a buffer id of 0 or more. Only the start
    node and its upstream nodes are listed. The walk uses an explicit stack, so the depth of a
    patch is not bounded by the thread's stack, and reads the route list once (it does not
    call findRoute per input).

    Bad arguments never fail loudly: edits with a missing part, node, route or port do nothing
    or answer null / false; reads outside a list answer null or 0. Only setNodeInputControlMap
    answers result codes (7 set, 12 no such node, 13 bad input).

    Threads: no lock. Every edit, build and render of one network is serialised by its owner
    (patch loading and switching on the event thread under the part's voice-list lock,
    rendering on the audio thread). Nothing here may run on the audio thread: edits and builds
    allocate. */
class VLNetwork : public VLObject
{
public:
    /** Result of setNodeInputControlMap when the binding was stored. */
    static constexpr std::int32_t kResultBindingSet = 7;

    /** Result of setNodeInputControlMap when no node of the part has the id. */
    static constexpr std::int32_t kResultNodeNotFound = 12;

    /** Result of setNodeInputControlMap for an input outside the node's inputs. */
    static constexpr std::int32_t kResultBadArgument = 13;

    /** partCount empty parts (a negative count gives none). */
    explicit VLNetwork(std::int32_t partCount);

    /** The same part count; every node and route cloned into the same position (holes stay
        holes); no execution lists; a new object id; inactive. */
    VLNetwork(const VLNetwork& other);

    VLNetwork& operator=(const VLNetwork&) = delete;

    /** Releases the execution lists, then for each part from last to first deletes every node
        and every route, last first. */
    ~VLNetwork() override;

    /** A copy made by the copy constructor. */
    VLObject* clone() const override;

    /** "VLNetwork". */
    const char* getClassName() const override;

    /** Resets every node of every part, last node first. */
    void reset() override;
    /** Resets every node of one part, last node first; a part out of range does nothing. */
    void resetPart(std::int32_t part);

    /** Stores the flag; when it is false, first setPartActive (i, false) for every part. */
    void setActive(bool active) override;

    // Virtual operations added by the network, in this order.

    /** When the part has an execution list: setActive (flag) on every node and then every
        route of the part, last first. Otherwise nothing. */
    virtual void setPartActive(std::int32_t part, bool active);

    /** index at or past the end of the node list: the node is appended. Otherwise the node (or
        null, leaving a hole) takes the entry, the old node is deleted, and every route of the
        part that used a port the new node lacks is deleted. Answers whether the network took
        the node (a null node: whether the entry was changed). Refused (false): a part that does
        not exist, a negative index, a node the network already holds elsewhere. The node
        already at that entry: nothing happens, true. */
    virtual bool replaceNode(std::int32_t part, std::int32_t index, VLNetNode* node);

    /** Appends the node to the part's list and answers true. Refused (false): a null node, a
        part that does not exist, a node the network already holds. */
    virtual bool addNode(std::int32_t part, VLNetNode* node);

    /** Makes the route (sourceNode, sourceOutput) -> (destinationNode, destinationInput), deletes
        every other route into that input, appends the new route and returns it (owned by the
        network). Null when a node is missing or a port index is outside its node's ports.

        With wrap, node indices past the end of the node list are folded by their remainder
        modulo its length and port indices past their node's count by their remainder modulo
        that count. A negative index means "none" and is never folded into range: the call
        answers null (so on 3 nodes, 4 folds to 1 while -1 is refused). */
    virtual VLNetRoute* connect(std::int32_t part, std::int32_t sourceNode,
                                std::int32_t sourceOutput, std::int32_t destinationNode,
                                std::int32_t destinationInput, bool wrap);

    /** Deletes the last route equal in all four indices; true when one was deleted. */
    virtual bool disconnect(std::int32_t part, std::int32_t sourceNode, std::int32_t sourceOutput,
                            std::int32_t destinationNode, std::int32_t destinationInput);

    /** Every stored input binding of every node of the part equal to controlIndex becomes -1. */
    virtual void unmapControl(std::int32_t part, std::int32_t controlIndex);

    /** Removes the holes of the part's node list by moving the last node into each hole (routes
        renumbered); the order of the other nodes stays. */
    virtual void compactNodes(std::int32_t part);

    /** Keeps the node and everything upstream of it (and nodes still marked by an earlier
        walk), deletes every other node, drops the routes that touched them and compacts. */
    virtual void pruneUnreachable(std::int32_t part, std::int32_t node);

    /** True when a node with that object id is in any part. */
    virtual bool hasNodeWithId(std::int64_t objectId) const;

    /** Length of the part's node list, holes included; 0 for a part that does not exist. */
    virtual std::int32_t getNodeCount(std::int32_t part) const;

    /** The smallest node count of the parts (holes included); 0 without parts. */
    virtual std::int32_t getMinimumNodeCount() const;

    /** The node at that entry; null for a hole, a missing part or an index outside the list. */
    virtual VLNetNode* getNode(std::int32_t part, std::int32_t index) const;

    /** The first node of the part with that object id, or null. */
    virtual VLNetNode* getNodeById(std::int32_t part, std::int64_t objectId) const;

    /** Index of the first node of the part with that object id; -1 when absent. */
    virtual std::int32_t indexOfNodeId(std::int32_t part, std::int64_t objectId) const;

    /** Number of routes of the part; 0 for a part that does not exist. */
    virtual std::int32_t getRouteCount(std::int32_t part) const;

    /** The route at that position of the part's route list; null outside it. */
    virtual VLNetRoute* getRoute(std::int32_t part, std::int32_t index) const;

    /** The routes whose destination is that node, in route-list order (still owned by the
        network). */
    virtual VLVector<VLNetRoute*> getRoutesInto(std::int32_t part, std::int32_t node) const;

    /** The first route in list order into that node and input, or null. */
    virtual VLNetRoute* findRoute(std::int32_t part, std::int32_t node, std::int32_t input) const;

    /** Deletes the nodes run.getMinimum() .. run.getMinimum() + run.getWidth() - 1 (the part
        of the run that lies inside the node list) and every route touching them. With compact
        the entries are removed and later nodes and their routes move down; without, the
        entries become holes. */
    virtual void removeNodes(std::int32_t part, VLIRange run, bool compact);

    /** Moves the node at entry from to entry to: the node at to and every route touching to are
        deleted first, entry from becomes a hole, and routes of from are renumbered to to. A to
        past the end of the list grows it with holes up to to. Nothing happens when from does
        not name a node, when to is negative, when from equals to, or when to lies more than
        kMaxMoveExtension entries past the end. */
    virtual void moveNode(std::int32_t part, std::int32_t from, std::int32_t to);

    /** How far past the end of a node list moveNode may grow it. */
    static constexpr std::int32_t kMaxMoveExtension = 4096;

    /** Releases the part's execution list, then deletes every node and every route of the
        part, last first. */
    virtual void clearPart(std::int32_t part);

    /** Builds the list from start; while fewer than minimum nodes are listed, connects output 0
        of the highest unlisted node into the first unconnected input of the list and builds
        again, at most (node count - listed) times. Answers whether at least minimum nodes are
        listed; false without building when the part has fewer nodes than minimum, and false
        when no list can be built (missing start node). */
    virtual bool buildWithMinimumNodes(std::int32_t part, std::int32_t start, std::int32_t minimum);

    /** A new, empty execution list; the voice overrides it with its own list type. */
    virtual VLSmartPtr<VLNetworkInfo> createNetworkInfo();

    /** Exchanges the node lists, route lists and execution lists of two parts. Nothing when
        either part does not exist or a equals b. */
    virtual void swapParts(std::int32_t a, std::int32_t b);

    /** Walks the route list from last to first and deletes every route that names a missing
        node or a port outside its node, and every route into an input that a later route also
        feeds. With wrap, indices past the end are folded by remainder as connect does; a
        negative index still fails the route. */
    virtual void validateRoutes(std::int32_t part, bool wrap);

    // Not virtual.

    /** Number of parts, fixed by the constructor. */
    std::int32_t getPartCount() const { return partCount; }

    /** Builds the part's execution list from the start node, installs it (releasing the old
        one), resolves its buffers, stores the route signature in it and returns it. A missing
        start node (or part) builds nothing: the part's list is released and the answer is
        empty. */
    VLSmartPtr<VLNetworkInfo> buildExecutionList(std::int32_t part, std::int32_t start);

    /** The part's installed execution list; empty when it has none. */
    VLSmartPtr<VLNetworkInfo> getExecutionList(std::int32_t part) const;
    /** The installed list without taking a reference (null when none), for a caller that only
        compares it with a list it holds: valid until the list is next installed or released. */
    const VLNetworkInfo* peekExecutionList(std::int32_t part) const
    {
        const VLSmartPtr<VLNetworkInfo>* list = executionLists.itemPointer(part);
        return list != nullptr ? list->get() : nullptr;
    }

    /** Installs a clone of the list as the part's list, releasing the old one; an empty list
        just releases it. Nothing for a part that does not exist. */
    void setExecutionList(std::int32_t part, const VLSmartPtr<VLNetworkInfo>& list);

    /** Releases the part's execution list. */
    void clearExecutionList(std::int32_t part);

    /** Binds input of the node with that object id to controlIndex (-1 for any negative
        index). Answers 7 when stored, 12 when no node of the part has the id, 13 when input is
        negative or not below the node's input count. */
    std::int32_t setNodeInputControlMap(std::int32_t part, std::int64_t nodeId, std::int32_t input,
                                        std::int32_t controlIndex);

    /** Sum, wrapping in 32 bits, of the four indices of every route of every part. */
    std::int32_t routeSignature() const;

protected:
    /** setMark (0) on every present node of the part, last first. */
    void clearMarks(std::int32_t part);

    /** Marks the node and every node upstream of it, stopping at nodes already marked or
        missing. */
    void markUpstream(std::int32_t part, std::int32_t node);

    /** Deletes every present node of the part whose mark is 0, leaving holes. */
    void deleteUnmarkedNodes(std::int32_t part);

private:
    using NodeList = VLVector<VLNetNode*>;
    using RouteList = VLVector<VLNetRoute*>;

    NodeList* nodesOf(std::int32_t part) const;
    RouteList* routesOf(std::int32_t part) const;
    bool holdsNode(const VLNetNode* node) const;
    void deleteRouteAt(RouteList& routes, std::int32_t index);
    void walkForExecution(std::int32_t part, std::int32_t start, VLNetworkInfo& list);

    VLVector<VLSmartPtr<VLNetworkInfo>> executionLists;
    VLVector<NodeList*> nodeLists;
    VLVector<RouteList*> routeLists;
    std::int32_t partCount = 0;
};

} // namespace velmora
