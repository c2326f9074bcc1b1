# make run:  build (Release) and run the installer on a scratch machine (A: the distribution
#            disks, C: a copy of the sample drive); make run-search: the search tool's main job.
# make dist: the distribution disks as folders, dist/disk1 and dist/disk2.
# make test: build and run every test, in the Release build and in the sanitizer build.
BUILD    ?= build
ASAN     ?= build-asan
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE    ?= cmake

.PHONY: all run run-search dist test test-release test-asan bench install clean format

all: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

$(ASAN)/CMakeCache.txt:
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug \
	  -DTVFC_SANITIZE=ON -DTVFC_FUZZ=ON -DTVFC_BENCH=OFF

# make run and make dist build only the programs they use.
RUN_PROGRAMS ?= Tvfcsrch menutree
DIST_PROGRAMS ?= installer Tvfcsrch helpc
run: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(DIST_PROGRAMS)
	./examples/run-installer.sh $(BUILD)/bin

run-search: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(RUN_PROGRAMS)
	./examples/run-sample.sh $(BUILD)/bin

dist: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(DIST_PROGRAMS)
	./install/make-dist.sh $(BUILD)/bin dist help/tvfchelp.src

test: test-release test-asan

test-release: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: $(ASAN)/CMakeCache.txt
	$(CMAKE) --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

bench: all
	./bench/run.sh $(BUILD)/bin

# make install PREFIX=$$HOME/.local: the programs into PREFIX/bin, the manual pages into
# PREFIX/share/man/man1 (DESTDIR is honoured for staging).
PREFIX   ?= /usr/local
INSTALL_PROGRAMS ?= Tvfcsrch installer dosdir keytest menutree
install: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(INSTALL_PROGRAMS)
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN)
