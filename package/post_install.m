function post_install(desc)
% Move each command's help file beside its built plug-in: the host shows a
% plug-in's help only from the .m file of the same name in the same folder.
helps = dir(fullfile(desc.dir, '*.m'));
for k = 1:numel(helps)
    [~, name] = fileparts(helps(k).name);
    built = dir(fullfile(desc.archprefix, '*', [name '.mex']));
    if numel(built) == 1
        movefile(fullfile(desc.dir, helps(k).name), built(1).folder);
    end
end
end
