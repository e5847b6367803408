#include "worker/store/IdDefaults.h"

#include "utils/CompressedSet.h"

std::vector<int> emptyIdList()
{
    return CompressedSet<int>::emptyTupleList();
}

std::vector<int> allIdList()
{
    return CompressedSet<int>::fullTupleList();
}
