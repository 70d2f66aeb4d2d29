#pragma once

// Everything of the reactive layer in one include.
#include "Platform/Cancellable.h"
#include "Platform/CurrentValueSubject.h"
#include "Platform/PassthroughSubject.h"
#include "Platform/Published.h"
#include "Platform/Publisher.h"
#include "Platform/Publishers.h"
