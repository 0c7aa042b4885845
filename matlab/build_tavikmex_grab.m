function build_tavikmex_grab (driverDir, outDir)
%BUILD_TAVIKMEX_GRAB Build the tavikmex_grab plug-in at the MATLAB or Octave prompt, without CMake.
%   BUILD_TAVIKMEX_GRAB(DRIVERDIR) compiles tavikmex_grab with MATLAB's or
%   Octave's mex against the QCamDriver library in the folder DRIVERDIR
%   (QCamDriver.lib on Windows, libQCamDriver.so elsewhere) and writes the
%   plug-in and its help text tavikmex_grab.m into the current folder.
%   BUILD_TAVIKMEX_GRAB(DRIVERDIR, OUTDIR) writes them into OUTDIR, which is
%   made if it does not exist. Relative folders are taken from the current
%   folder at the time of the call.
%
%   At run time the plug-in needs the driver library: on Windows keep
%   QCamDriver.dll beside the plug-in or on the PATH; elsewhere the plug-in
%   records DRIVERDIR (as an absolute folder) and loads the driver from
%   there, unless the loader's path names another folder first.
%
%   Example:
%       build_tavikmex_grab('/opt/qcam/lib', fullfile(userpath, 'tavik_grab'))

  if nargin < 1 || isempty (driverDir)
    error ('build_tavikmex_grab: name the folder that holds the QCamDriver library');
  end
  if nargin < 2 || isempty (outDir)
    outDir = pwd;
  end
  % The driver folder is recorded in the plug-in and used wherever the plug-in is loaded from, so it
  % must not depend on the folder that happens to be current then.
  driverDir = absolute_folder (driverDir);
  if ~isfolder (driverDir)
    error ('build_tavikmex_grab: driver folder not found: %s', driverDir);
  end
  if ispc
    driverLibrary = fullfile (driverDir, 'QCamDriver.lib');
  else
    driverLibrary = fullfile (driverDir, 'libQCamDriver.so');
  end
  if ~isfile (driverLibrary)
    error ('build_tavikmex_grab: no QCamDriver library in %s (looked for %s)', driverDir, driverLibrary);
  end
  outDir = absolute_folder (outDir);
  if ~isfolder (outDir)
    [made, message] = mkdir (outDir);
    if ~made
      error ('build_tavikmex_grab: cannot make the output folder %s: %s', outDir, message);
    end
  end

  here = fileparts (mfilename ('fullpath'));
  top = fileparts (here);
  % The sources as the CMake build takes them: one a line, from the project's top folder.
  sourceList = fullfile (here, 'plugin_sources.txt');
  if ~isfile (sourceList)
    error ('build_tavikmex_grab: the list of the plug-in''s sources is missing: %s', sourceList);
  end
  listed = strtrim (regexp (fileread (sourceList), '\r?\n', 'split'));
  listed = listed(~cellfun (@isempty, listed) & ~strncmp (listed, '#', 1));
  sources = cellfun (@(source) fullfile (top, source), listed, 'UniformOutput', false);
  % The version is written once, in the top CMakeLists.txt's project(... VERSION ...).
  project = regexp (fileread (fullfile (top, 'CMakeLists.txt')), 'project\(tavik_grab VERSION ([0-9.]+)', 'tokens', 'once');
  if isempty (project)
    error ('build_tavikmex_grab: no project(tavik_grab VERSION ...) in %s', fullfile (top, 'CMakeLists.txt'));
  end
  includes = {['-I' fullfile(top, 'core')], ['-I' here], ['-DTAVIK_VERSION=' project{1}]};
  driver = {['-L' driverDir], '-lQCamDriver'};
  % A run path (RUNPATH, which the loader's path can still override) to the driver's folder.
  runPath = ['-Wl,--enable-new-dtags,-rpath,' driverDir];

  if exist ('OCTAVE_VERSION', 'builtin')
    % Octave's mex takes mkoctfile's options.
    output = fullfile (outDir, 'tavikmex_grab.mex');
    mex (includes{:}, driver{:}, runPath, '-o', output, sources{:});
  else
    % mxGetPr on integer matrices needs the separate-complex interface of R2017b.
    options = {'-R2017b', includes{:}, driver{:}, '-outdir', outDir, '-output', 'tavikmex_grab'};
    if ~ispc
      options{end + 1} = ['LDFLAGS=$LDFLAGS ' runPath];
    end
    mex (options{:}, sources{:});
  end
  copyfile (fullfile (here, 'help', 'tavikmex_grab.m'), fullfile (outDir, 'tavikmex_grab.m'));
  fprintf ('tavikmex_grab built in %s\n', outDir);
end

% The folder as an absolute path, a relative one taken from the current folder.
function folder = absolute_folder (folder)
  if ispc
    isAbsolute = numel (folder) >= 2 && (folder(2) == ':' || all (folder(1:2) == '\'));
  else
    isAbsolute = strncmp (folder, '/', 1);
  end
  if ~isAbsolute
    folder = fullfile (pwd, folder);
  end
  % "." and ".." go, so that messages and the recorded run path name the folder plainly.
  if isfolder (folder)
    previous = cd (folder);
    folder = pwd;
    cd (previous);
  end
end
