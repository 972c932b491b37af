#include "UnionFind.h"

#include <iostream>
#include <stdexcept>

UnionFind::UnionFind(int n, bool _debug, bool _doCompression)
    : elementCount(n),
      groupCount(n),
      debug(_debug),
      doCompression(_doCompression),
      compareCount(0),
      accessCount(0) {
    if (n < 0) {
        throw std::invalid_argument("UnionFind: the number of elements must not be negative");
    }
    parents.resize(static_cast<std::size_t>(n));
    groupSize.resize(static_cast<std::size_t>(n));
    if (debug) {
        std::cout << "UnionFind constructor: Creating " << n << " items " << std::endl;
    }
    for (int i = 0; i < n; ++i) {
        accessCount += 2;
        parents[i] = i;
        groupSize[i] = 1;
    }
}

int UnionFind::getGroup(int a) {
    int thisNode = a;
    while (parents[thisNode] != thisNode) {
        ++compareCount;
        thisNode = parents[thisNode];
    }
    if (thisNode != a && doCompression) {
        compress(a, thisNode);
    }
    return thisNode;
}

void UnionFind::compress(int a, int rootA) {
    if (debug) {
        std::cout << "compress(): Compressing from " << a << " to " << rootA << std::endl;
    }
    int current = a;
    while (current != rootA) {
        ++compareCount;
        const int temp = parents[current];
        parents[current] = rootA;
        current = temp;
    }
}

int UnionFind::unify(int a, int b) {
    if (a < 0 || a > elementCount - 1) {
        std::cout << "unify() Error: first term of union: " << a << " is out of range. Abort"
                  << std::endl;
        return -1;
    }
    if (b < 0 || b > elementCount - 1) {
        std::cout << "unify() Error: second term of union: " << b << " is out of range. Abort"
                  << std::endl;
        return -1;
    }
    const int rootB = getGroup(b);
    const int rootA = getGroup(a);
    if (rootA == rootB) {
        if (debug) {
            std::cout << "Abort: " << a << " and " << b << " already have the same parent which is "
                      << rootB << std::endl;
            std::cout << "unionUF(" << a << ", " << b << ") = " << rootB << std::endl;
        }
        return rootB;
    }
    int result = rootA;
    if (!doCompression || groupSize[rootA] >= groupSize[rootB]) {
        parents[rootB] = rootA;
        groupSize[rootA] += groupSize[rootB];
        groupSize[rootB] = 0;
    } else {
        parents[rootA] = rootB;
        groupSize[rootB] += groupSize[rootA];
        groupSize[rootA] = 0;
        result = rootB;
    }
    --groupCount;
    if (debug) {
        std::cout << "unionUF(" << a << ", " << b << ") = " << result << std::endl;
    }
    return result;
}

bool UnionFind::isConnected(int a, int b) {
    const int rootA = getGroup(a);
    return rootA == getGroup(b);
}
